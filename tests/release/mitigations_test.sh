#!/usr/bin/env bash
# The exploit mitigations of Windows programs, read from their headers, load
# configurations and PDBs as Microsoft's BinSkim reads them; each failure
# names the BinSkim rule it mirrors (docs/release.md lists them all). Each
# program's PDB must lie beside it: the programs carry no symbol table, and
# which functions the stack protector covers is only in the PDB.
# The subsystem version must be the oldest Windows the README names.
#   usage: tests/release/mitigations_test.sh README.md PROGRAM.exe...
#          tests/release/mitigations_test.sh README.md --package PACKAGE.zip
# --package unpacks PACKAGE.zip and, beside it, PACKAGE-debug.zip (the PDBs)
# into one folder, as a user who debugs the programs has them, and checks
# every program in it.
set -uo pipefail

readme=${1:?usage: mitigations_test.sh README.md PROGRAM.exe... | --package PACKAGE.zip}
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readobj=llvm-readobj-22 pdbutil=llvm-pdbutil-22
failures=0
# The value the loader replaces in a 64-bit image's security cookie.
unseeded_cookie=0x2B992DDFA232
LOAD_LIBRARY_SEARCH_SYSTEM32=0x800

if [ "${1:-}" = --package ]; then
    zip=${2:?usage: mitigations_test.sh README.md --package PACKAGE.zip}
    unpacked=$(mktemp -d "${TMPDIR:-/tmp}/hookhelper-mitigations.XXXXXX")
    trap 'rm -rf "$unpacked"' EXIT
    if ! python3 -m zipfile -e "$zip" "$unpacked" || ! python3 -m zipfile -e "${zip%.zip}-debug.zip" "$unpacked"; then
        echo "FAIL  cannot unpack $zip and ${zip%.zip}-debug.zip"
        exit 1
    fi
    set -- "$unpacked"/*/*.exe
fi

check() {
    local rule=$1 what=$2 program=$3
    shift 3
    if "$@"; then
        echo "ok    $rule $what: $(basename "$program")"
    else
        echo "FAIL  $rule $what: $(basename "$program")"
        failures=$((failures + 1))
    fi
}

# The oldest Windows in the README's "Runs on ..." sentence, as the PE
# header's subsystem version (major.minor).
readme_minimum() {
    local runs
    runs=$(tr '\n' ' ' <"$readme" | grep -o 'Runs on [^.]*' | head -n 1)
    case $runs in
        *"Windows 7 SP1"*) echo 6.1 ;;
        *"Windows 8.1"*) echo 6.3 ;;
        *"Windows 8"*) echo 6.2 ;;
        *"Windows 10"*) echo 10.0 ;;
        *) echo "the README names no Windows version in a 'Runs on' sentence" >&2; echo none ;;
    esac
}

has() { grep -q -E "$1" <<<"$2"; }

# Sections both writable and FLAG (IMAGE_SCN_MEM_EXECUTE, IMAGE_SCN_MEM_SHARED): prints their names.
writable_sections_also() {
    awk -v flag="$1" '/Name:/ { name = $2 } index($0, flag) { x[name] = 1 } /IMAGE_SCN_MEM_WRITE/ { w[name] = 1 }
         END { for (n in x) if (n in w) print n }' <<<"$2"
}

# A number of the load configuration, 0 when absent.
load_config_value() {
    local value
    value=$(sed -n "s/^  $1: \(0x[0-9A-Fa-f]*\|[0-9]*\).*/\1/p" <<<"$2" | head -n 1)
    echo $((${value:-0}))
}

# What one program's headers and PDB say, read once by check_program.
program="" pdb="" headers="" sections="" config="" debug="" resources="" imports="" publics=""

relocatable() { has IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE "$headers" && has 'Name: \.reloc' "$sections"; }
guard_table_filled() {
    test "$(load_config_value GuardCFFunctionTable "$config")" -ne 0 &&
        test "$(load_config_value GuardCFFunctionCount "$config")" -gt 0 && has CF_INSTRUMENTED "$config"
}
# What the load configuration's field FIELD points at (tests/release/image_pointer.py):
# "VA SECTION:OFFSET NAME FLAGS VALUE TARGET TARGET_FLAGS".
pointed() {
    local va
    va=$(load_config_value "$1" "$config")
    [ "$va" -ne 0 ] && python3 "$here/image_pointer.py" "$program" "$va"
}
# A guard routine's pointer: read-only once loaded (the loader writes it
# where the system enforces CFG, nothing after), naming the default routine
# of src/platform/load_config_used.cpp (ROUTINE in the PDB) until then. Every
# guarded call of x64 code goes through the dispatch pointer: one that named
# the check routine (which returns without jumping) would skip every call.
guard_pointer() {
    local place routine
    place=$(pointed "$1") || return 1
    read -r _ _ _ flags _ _ target_flags target_place <<<"$place"
    routine=$(grep -A1 "\`$2\`" <<<"$publics" | sed -n 's/.*addr = \([0-9]*:[0-9]*\).*/\1/p')
    [ "$flags" = "r--" ] && [ "$target_flags" = "r-x" ] && [ -n "$routine" ] && [ "$target_place" = "$routine" ]
}
# The security cookie: writable data holding the value the loader seeds, and
# the very variable the stack protector reads (__stack_chk_guard in the PDB).
cookie_seeded_by_loader() {
    local place where flags value guard
    place=$(pointed SecurityCookie) || return 1
    read -r _ where _ flags value _ <<<"$place"
    guard=$(grep -A1 "\`__stack_chk_guard\`" <<<"$publics" | sed -n 's/.*addr = \([0-9]*:[0-9]*\).*/\1/p')
    [ "$flags" = "rw-" ] && [ $((value)) -eq $((unseeded_cookie)) ] && [ "$where" = "$guard" ]
}
stack_protected() { has "\`__stack_chk_guard\`" "$publics" && has "\`__stack_chk_fail\`" "$publics"; }
# Every function of the program's own code that keeps an array on the stack
# carries the stack protector's check (tests/release/unprotected_array_functions.py).
arrays_protected() {
    local types symbols report status=0
    types=$(mktemp) symbols=$(mktemp)
    "$pdbutil" dump --types "$pdb" >"$types" 2>/dev/null && "$pdbutil" dump --symbols "$pdb" >"$symbols" 2>/dev/null &&
        report=$(python3 "$here/unprotected_array_functions.py" "$types" "$symbols") || status=1
    rm -f "$types" "$symbols"
    [ $status -eq 0 ] || echo "      without the check: $(tail -n +2 <<<"$report" | tr '\n' ' ')"
    return $status
}
dependent_loads_from_system() { test "$(load_config_value DependentLoadFlags "$config")" -eq $((LOAD_LIBRARY_SEARCH_SYSTEM32)); }
# The long-jump flag promises a table of setjmp's return points.
longjump_table_behind_flag() {
    ! has CF_LONGJUMP_TABLE_PRESENT "$config" || test "$(load_config_value GuardLongJumpTargetCount "$config")" -gt 0
}
# Every address the system calls through the image's tables is a valid call
# target (tests/release/guard_targets.py).
guard_targets() {
    local report
    report=$(python3 "$here/guard_targets.py" "$program") && return 0
    echo "      $(grep FAIL <<<"$report" | tr '\n' ' ')"
    return 1
}
# Imports that code injection looks for and that nothing of the programs
# needs; their runtime's thread library and pseudo-relocation code called
# them (src/platform/thread_runtime.cpp, start_up_runtime.cpp): prints any the
# program has, or any name of them left in its data.
injection_imports_listed() {
    grep -o -E 'Symbol: (SuspendThread|ResumeThread|GetThreadContext|SetThreadContext|SetSystemTime|VirtualProtect) ' <<<"$imports"
    grep -a -o -E 'SuspendThread|GetThreadContext|SetThreadContext|SetSystemTime|VirtualProtect' "$program" | sort -u
}
no_injection_imports() { ! injection_imports_listed >/dev/null; }
# The thread library winpthread is not linked: its TLS callback is no valid
# call target, and it brings thread cancellation and clock setting.
no_winpthread() { ! grep -q -E "\`(pthread_create|pthread_cancel|clock_settime|__dyn_tls_pthread)\`" <<<"$publics"; }
# No pseudo-relocations (the runtime's only VirtualProtect call): the list is
# empty, or, where the relocator is left out, not there at all.
no_pseudo_relocations() {
    local start end
    start=$(grep -A1 "\`__RUNTIME_PSEUDO_RELOC_LIST__\`" <<<"$publics" | sed -n 's/.*addr = //p')
    end=$(grep -A1 "\`__RUNTIME_PSEUDO_RELOC_LIST_END__\`" <<<"$publics" | sed -n 's/.*addr = //p')
    [ "$start" = "$end" ]
}
has_manifest() { grep -A4 'Type: MANIFEST (ID 24)' <<<"$resources" | grep -q 'Name: (ID 1)'; }
no_writable_code() { test -z "$(writable_sections_also IMAGE_SCN_MEM_EXECUTE "$sections")"; }
no_writable_shared() { test -z "$(writable_sections_also IMAGE_SCN_MEM_SHARED "$sections")"; }
header_value() { sed -n "s/^ *$1: //p" <<<"$headers" | head -n 1; }
above_4gb() { test $(($(header_value ImageBase))) -gt $((0xFFFFFFFF)); }
# The import directory lies in a section that is not executable.
imports_not_executable() {
    local flags
    flags=$(python3 "$here/image_pointer.py" "$program" $(($(header_value ImageBase) + $(header_value ImportTableRVA))) |
        cut -d' ' -f4)
    [ -n "$flags" ] && [ "${flags:2:1}" = - ]
}
# Every source file the PDB checks has a SHA-256 checksum (none MD5 or SHA-1).
sha256_source_checksums() {
    local files
    files=$("$pdbutil" dump --files "$pdb" 2>/dev/null)
    grep -q '(SHA-256: ' <<<"$files" && ! grep -q -E '\((MD5|SHA1|SHA-1): ' <<<"$files"
}

check_program() {
    program=$1 pdb=${1%.exe}.pdb
    local version
    headers=$("$readobj" --file-headers "$program") || { echo "FAIL  cannot read $program"; failures=$((failures + 1)); return; }
    sections=$("$readobj" --sections "$program")
    config=$("$readobj" --coff-load-config "$program")
    debug=$("$readobj" --coff-debug-directory "$program")
    resources=$("$readobj" --coff-resources "$program")
    imports=$("$readobj" --coff-imports "$program")
    publics=$("$pdbutil" dump --publics "$pdb" 2>/dev/null)
    check BA2001 "image base above 4 GB" "$program" above_4gb
    check BA2004 "SHA-256 source checksums in $(basename "$pdb")" "$program" sha256_source_checksums
    check BA2009 "dynamic base, with relocations" "$program" relocatable
    check BA2010 "import directory not executable" "$program" imports_not_executable
    check BA2015 "high-entropy 64-bit address space" "$program" has IMAGE_DLL_CHARACTERISTICS_HIGH_ENTROPY_VA "$headers"
    check BA2016 "NX compatible (data execution prevention)" "$program" has IMAGE_DLL_CHARACTERISTICS_NX_COMPAT "$headers"
    check BA2008 "Control Flow Guard flag" "$program" has IMAGE_DLL_CHARACTERISTICS_GUARD_CF "$headers"
    check BA2008 "check routine's pointer: read-only, naming the check routine" "$program" \
        guard_pointer GuardCFCheckFunction hookhelper_guard_check_icall_nop
    check BA2008 "dispatch routine's pointer: read-only, naming the dispatch routine" "$program" \
        guard_pointer GuardCFCheckDispatch hookhelper_guard_dispatch_icall_nop
    check BA2008 "entry point and TLS callbacks in the guard function table" "$program" guard_targets
    check BA2008 "guard function table filled" "$program" guard_table_filled
    check BA2008 "long-jump flag only with a table" "$program" longjump_table_behind_flag
    check BA2011 "stack protector (__stack_chk_guard, __stack_chk_fail in $(basename "$pdb"))" "$program" stack_protected
    check BA2011 "every own function with a local array is protected" "$program" arrays_protected
    check BA2012/13 "security cookie: the stack guard, left for the loader to seed" "$program" cookie_seeded_by_loader
    check "(load)" "dependent DLLs from the system folder only" "$program" dependent_loads_from_system
    check BA2025 "CET shadow stack compatible" "$program" has IMAGE_DLL_CHARACTERISTICS_EX_CET_COMPAT "$debug"
    check "(no rule)" "TERMINAL_SERVER_AWARE" "$program" has IMAGE_DLL_CHARACTERISTICS_TERMINAL_SERVER_AWARE "$headers"
    check "(no rule)" "manifest (resource 1)" "$program" has_manifest
    check "(imports)" "no thread-context, clock or protection import ($(injection_imports_listed | sed 's/^Symbol: //' | tr '\n' ' '))" \
        "$program" no_injection_imports
    check "(runtime)" "no winpthread" "$program" no_winpthread
    check "(imports)" "no pseudo-relocations (the runtime's only VirtualProtect call)" "$program" no_pseudo_relocations
    check BA2019 "no section both writable and shared" "$program" no_writable_shared
    check BA2021 "no section both writable and executable" "$program" no_writable_code
    version="$(sed -n 's/^ *MajorSubsystemVersion: //p' <<<"$headers").$(sed -n 's/^ *MinorSubsystemVersion: //p' <<<"$headers")"
    check "(README)" "subsystem version $version is the README's minimum $(readme_minimum)" "$program" \
        test "$version" = "$(readme_minimum)"
}

for program in "$@"; do check_program "$program"; done
if [ $# -eq 0 ] || [ $failures -ne 0 ]; then echo "mitigations test: $failures check(s) failed"; exit 1; fi
echo "mitigations test: passed ($# programs)"
