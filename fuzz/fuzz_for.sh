#!/usr/bin/env bash
# Runs numbers_fuzz for TIPPOMAT_FUZZ_SECONDS (default 60) from the seeds in
# fuzz/corpus/ and the inputs kept in WORK_DIR/corpus/ (found by earlier runs;
# TIPPOMAT_FUZZ_FRESH=1 forgets them). A failing input goes to
# WORK_DIR/artifacts/, the fuzzer's output to WORK_DIR/last-run.log.
#   fuzz_for.sh FUZZER WORK_DIR      (the CTest test fuzz_numbers)
set -euo pipefail
fuzzer=$1 work=$2
seeds=$(cd "$(dirname "$0")" && pwd)
seconds=${TIPPOMAT_FUZZ_SECONDS:-60}
[ "${TIPPOMAT_FUZZ_FRESH:-0}" = 1 ] && rm -rf "$work/corpus"
mkdir -p "$work/corpus" "$work/artifacts"
log=$work/last-run.log
echo "numbers_fuzz for $seconds s (corpus: $work/corpus, seeds: $seeds/corpus)"
status=0
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    nice "$fuzzer" -max_len=2048 -timeout=10 -max_total_time="$seconds" \
    -dict="$seeds/numbers.dict" -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    "$work/corpus" "$seeds/corpus" >"$log" 2>&1 || status=$?
if [ $status -ne 0 ]; then
    tail -n 60 "$log"
    echo "numbers_fuzz FAILED (exit $status). Failing input(s):" >&2
    ls -1 "$work/artifacts" >&2 || true
    echo "Replay: $fuzzer $work/artifacts/<file>; keep it in fuzz/crashes/." >&2
    exit 1
fi
grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1
