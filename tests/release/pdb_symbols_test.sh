#!/usr/bin/env bash
# Each program names its PDB the way Windows debuggers and symbol servers find
# it: a CodeView (RSDS) record in its debug directory with the PDB's file name
# only (no folder of the build machine) and the GUID and age of that very PDB,
# which lies beside the program. The PDB holds the program's main functions
# (listed below for each shipped program, or given after a colon).
#   usage: tests/release/pdb_symbols_test.sh PROGRAM.exe[:FUNCTION,FUNCTION...] ...
#   e.g.   pdb_symbols_test.sh bin/hookhelper_x64.exe bin/hookhelper-query.exe
set -uo pipefail

readobj=llvm-readobj-22 pdbutil=llvm-pdbutil-22

# shellcheck source=tests/support/expect.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/expect.sh"

# GUID and age as "{GUID} AGE", from the program's record or from the PDB.
identity() {
    local prefix=$1 text=$2
    printf '%s %s\n' "$(sed -n "s/^ *${prefix}GUID: //p" <<<"$text")" "$(sed -n "s/^ *${prefix}Age: //p" <<<"$text")"
}

# The functions each shipped program's PDB must hold.
main_functions() {
    case $1 in
        hookhelper_x64.exe) echo wmain,runHookHelper,findClosestWindow ;;
        hookhelper-query.exe) echo wmain,readQueryArguments ;;
        *) return 1 ;;
    esac
}

check_program() {
    local program=${1%%:*} functions=${1#*:} name pdb debug summary symbols function
    name=$(basename "$program")
    if [ "$functions" = "$1" ] && ! functions=$(main_functions "$name"); then
        echo "FAIL  $name: no functions listed for it (name them: $program:FUNCTION,...)"
        failures=$((failures + 1))
        return
    fi
    pdb=${program%.exe}.pdb
    debug=$("$readobj" --coff-debug-directory "$program" 2>&1)
    expect "$name: one CodeView record" 1 "$(grep -c 'PDBSignature: 0x53445352' <<<"$debug")"
    expect "$name: the record names the PDB by file name only" "$(basename "$pdb")" \
        "$(sed -n 's/^ *PDBFileName: //p' <<<"$debug")"
    if ! summary=$("$pdbutil" dump --summary "$pdb" 2>&1); then
        echo "FAIL  $name: no readable PDB at $pdb: $summary"
        failures=$((failures + 1))
        return
    fi
    expect "$name: GUID and age of the record are the PDB's" "$(identity "" "$summary")" "$(identity PDB "$debug")"
    # Function records: "  136 | S_GPROC32 [size = 56] `runHookHelper`".
    symbols=$("$pdbutil" dump --symbols "$pdb" | grep -E ' S_[GL]PROC32 ' | cut -d'`' -f2)
    for function in ${functions//,/ }; do
        # Qualified or not (a namespace may come and go).
        expect "$name: the PDB has the function $function" 1 \
            "$(grep -c -E "(^|::)$function\$" <<<"$symbols" | sed 's/^[1-9][0-9]*$/1/')"
    done
}

[ $# -gt 0 ] || { echo "usage: pdb_symbols_test.sh PROGRAM.exe[:FUNCTION,...] ..." >&2; exit 2; }
for argument in "$@"; do check_program "$argument"; done
if [ "$failures" -ne 0 ]; then echo "PDB symbols test: $failures check(s) failed"; exit 1; fi
echo "PDB symbols test: passed"
