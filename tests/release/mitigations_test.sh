#!/usr/bin/env bash
# The exploit mitigations of Windows programs, read from their headers as
# Microsoft's BinSkim reads them; each failure names the BinSkim rule it
# mirrors. Each program's PDB must lie beside it (the stack protector's
# routines are found there: the programs carry no symbol table).
# The subsystem version must be the oldest Windows the README names.
#   usage: tests/release/mitigations_test.sh README.md PROGRAM.exe...
set -uo pipefail

readme=${1:?usage: mitigations_test.sh README.md PROGRAM.exe...}
shift
readobj=llvm-readobj-22 pdbutil=llvm-pdbutil-22
failures=0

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

# No section both writable and executable: prints the names of any.
writable_code_sections() {
    awk '/Name:/ { name = $2 } /IMAGE_SCN_MEM_EXECUTE/ { x[name] = 1 } /IMAGE_SCN_MEM_WRITE/ { w[name] = 1 }
         END { for (n in x) if (n in w) print n }' <<<"$1"
}

# A number of the load configuration, 0 when absent.
load_config_value() {
    local value
    value=$(sed -n "s/^  $1: \(0x[0-9A-Fa-f]*\|[0-9]*\).*/\1/p" <<<"$2" | head -n 1)
    echo $((${value:-0}))
}

# What one program's headers and PDB say, read once by check_program.
headers="" sections="" config="" debug="" publics=""

relocatable() { has IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE "$headers" && has 'Name: \.reloc' "$sections"; }
guard_check_routine() { test "$(load_config_value GuardCFCheckFunction "$config")" -ne 0; }
guard_table_filled() {
    test "$(load_config_value GuardCFFunctionTable "$config")" -ne 0 &&
        test "$(load_config_value GuardCFFunctionCount "$config")" -gt 0 && has CF_INSTRUMENTED "$config"
}
stack_protected() { has "\`__stack_chk_guard\`" "$publics" && has "\`__stack_chk_fail\`" "$publics"; }
no_writable_code() { test -z "$(writable_code_sections "$sections")"; }

check_program() {
    local program=$1 pdb=${1%.exe}.pdb version
    headers=$("$readobj" --file-headers "$program") || { echo "FAIL  cannot read $program"; failures=$((failures + 1)); return; }
    sections=$("$readobj" --sections "$program")
    config=$("$readobj" --coff-load-config "$program")
    debug=$("$readobj" --coff-debug-directory "$program")
    publics=$("$pdbutil" dump --publics "$pdb" 2>/dev/null)
    check BA2009 "dynamic base, with relocations" "$program" relocatable
    check BA2015 "high-entropy 64-bit address space" "$program" has IMAGE_DLL_CHARACTERISTICS_HIGH_ENTROPY_VA "$headers"
    check BA2016 "NX compatible (data execution prevention)" "$program" has IMAGE_DLL_CHARACTERISTICS_NX_COMPAT "$headers"
    check BA2008 "Control Flow Guard flag" "$program" has IMAGE_DLL_CHARACTERISTICS_GUARD_CF "$headers"
    check BA2008 "load configuration with the check routine's pointer" "$program" guard_check_routine
    check BA2008 "guard function table filled" "$program" guard_table_filled
    check BA2011 "stack protector (__stack_chk_guard, __stack_chk_fail in $(basename "$pdb"))" "$program" stack_protected
    check BA2025 "CET shadow stack compatible" "$program" has IMAGE_DLL_CHARACTERISTICS_EX_CET_COMPAT "$debug"
    check "(no rule)" "TERMINAL_SERVER_AWARE" "$program" has IMAGE_DLL_CHARACTERISTICS_TERMINAL_SERVER_AWARE "$headers"
    check BA2021 "no section both writable and executable" "$program" no_writable_code
    version="$(sed -n 's/^ *MajorSubsystemVersion: //p' <<<"$headers").$(sed -n 's/^ *MinorSubsystemVersion: //p' <<<"$headers")"
    check "(README)" "subsystem version $version is the README's minimum $(readme_minimum)" "$program" \
        test "$version" = "$(readme_minimum)"
}

for program in "$@"; do check_program "$program"; done
if [ $# -eq 0 ] || [ $failures -ne 0 ]; then echo "mitigations test: $failures check(s) failed"; exit 1; fi
echo "mitigations test: passed ($# programs)"
