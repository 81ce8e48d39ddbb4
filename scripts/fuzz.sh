#!/usr/bin/env bash
# Runs one fuzz target for HOOKHELPER_FUZZ_SECONDS (default 60; 0 skips, exit
# 77) on its corpus in WORK_FOLDER: the seeds of SEED_FOLDER plus what earlier
# runs found. Fails on any finding, keeping the input in WORK_FOLDER/artifacts.
#   usage: scripts/fuzz.sh TARGET_PROGRAM SEED_FOLDER WORK_FOLDER
# Needs: a target built by the fuzz preset (clang 14 with libFuzzer).
set -Eeuo pipefail

[ $# -eq 3 ] || { echo "usage: scripts/fuzz.sh TARGET_PROGRAM SEED_FOLDER WORK_FOLDER" >&2; exit 2; }
program=$1 seeds=$2 work=$3
seconds=${HOOKHELPER_FUZZ_SECONDS:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
    echo "HOOKHELPER_FUZZ_SECONDS must be a number of seconds, not '$seconds'" >&2
    exit 2
fi
target=$(basename "$program")
if [ "$seconds" -eq 0 ]; then
    echo "$target: skipped (HOOKHELPER_FUZZ_SECONDS=0)"
    exit 77
fi

corpus="$work/corpus/$target" artifacts="$work/artifacts" log="$work/$target.log"
mkdir -p "$corpus" "$artifacts"
cp "$seeds/"* "$corpus/"
echo "fuzzing $target for $seconds s"
status=0
# -max_len above 8192 bytes: messages longer than the request buffer too.
"$program" -max_total_time="$seconds" -max_len=9000 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "$corpus" >"$log" 2>&1 || status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
if [ $status -ne 0 ]; then
    tail -n 40 "$log"
    echo "$target: FINDING (exit code $status); log $log, input in $artifacts"
    exit 1
fi
echo "$target: ${runs:-unknown number of} executions, no finding"
