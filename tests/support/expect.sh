# shellcheck shell=bash
# expect WHAT WANTED GOT: one check of a shell test, printed "ok" or "FAIL"
# with both values; the failures are counted in $failures, which the test
# turns into its exit status.
failures=0

expect() {
    local what=$1 wanted=$2 got=$3
    if [ "$wanted" = "$got" ]; then
        echo "ok    $what"
    else
        printf 'FAIL  %s\n      wanted: %q\n      got:    %q\n' "$what" "$wanted" "$got"
        failures=$((failures + 1))
    fi
}
