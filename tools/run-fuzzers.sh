#!/bin/sh
# Runs every libFuzzer target for SECONDS seconds each, starting from the
# seed corpus in fuzz/corpus/<target>/ (which is only read; new inputs go to
# a working corpus in the build folder). Crashes are written to
# BUILD/fuzz-findings/<target>/. Exits non-zero when a target fails.
# Usage: tools/run-fuzzers.sh BUILD SECONDS
set -u
build=$(cd "$1" && pwd)
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
# The targets that write files do so in scratch folders under TMPDIR.
export TMPDIR="$build/fuzz-tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
status=0
passed=0
failed=0
for target in network_file training_set production_file lpci_line session csv_import; do
  work="$build/fuzz-corpus/$target"
  findings="$build/fuzz-findings/$target"
  mkdir -p "$work" "$findings"
  log="$build/fuzz-$target.log"
  if "$build/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -max_len=4096 -print_final_stats=1 -artifact_prefix="$findings/" \
      "$work" "$root/fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $target: ${runs:-?} runs in ${seconds}s, no failure"
    passed=$((passed + 1))
  else
    echo "fuzz $target: FAILED, see $log and $findings/" >&2
    tail -n 40 "$log" >&2
    failed=$((failed + 1))
    status=1
  fi
done
rm -rf "$TMPDIR"
echo "fuzz: $passed passed, $failed failed"
exit $status
