#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time, all at once, from its
# committed seed corpus. Usage: run_fuzzers.sh BUILD_DIR SECONDS TARGET...
# New inputs go to BUILD_DIR/corpus/TARGET; findings to BUILD_DIR/findings.
set -uo pipefail
build=$1
seconds=$2
shift 2
targets=("$@")
seeds=$(cd "$(dirname "$0")/../tests/cpp/fuzz/corpus" && pwd)
mkdir -p "$build/findings"

pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  "$build/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target-" \
    "$build/corpus/$target" "$seeds/$target" > "$build/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!pids[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$build/$target.log")
    echo "fuzz $target: ${runs:-done}, no finding"
  else
    status=1
    echo "fuzz $target: FAILED"
    tail -n 60 "$build/$target.log"
  fi
done
exit $status
