#!/bin/sh
# Runs every fuzz target of a fuzzing build for the given seconds.
# Usage: fuzz-run.sh BUILD SECONDS [JOBS [REGEX]]
# JOBS targets run at once (1 unless given); REGEX (grep -E) picks the
# targets by name. Each target starts from its seed folder (copied, so the
# tree is not changed) and keeps what it found in BUILD/fuzz-corpus/NAME;
# crashes land in BUILD/fuzz-crashes/NAME, its output in
# BUILD/fuzz-crashes/NAME.log. A crash input, once mended, goes into the
# target's seed folder so the normal tests replay it. Prints each target's
# executions and coverage; ends non-zero if any target found a crash.
set -eu
build=$1
seconds=$2
jobs=${3:-1}
pick=${4:-.}
list="$build/fuzz-targets.txt"
[ -f "$list" ] || { echo "fuzz-run: no $list (build with make fuzz first)"; exit 1; }
# Undefined behaviour ends the run like a crash, so its input is kept.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
failures="$build/fuzz-crashes/failed.txt"
mkdir -p "$build/fuzz-crashes"
: > "$failures"

run_one() {
  name=$1
  corpus=$2
  work="$build/fuzz-corpus/$name"
  crashes="$build/fuzz-crashes/$name"
  log="$build/fuzz-crashes/$name.log"
  mkdir -p "$work" "$crashes"
  for seeds in $corpus; do
    [ -d "$seeds" ] && cp -R "$seeds"/. "$work"/ 2>/dev/null || true
  done
  if ! "$build/fuzz/$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$crashes/" "$work" > "$log" 2>&1; then
    echo "$name" >> "$failures"
    tail -n 40 "$log"
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -E '^#[0-9]+' "$log" | sed -n 's/.* cov: \([0-9]*\).* ft: \([0-9]*\).*/\1 edges, \2 features/p' | tail -n 1)
  echo "fuzz-run: $name: $seconds s, ${execs:-?} executions, ${cov:-no coverage line}"
}

running=0
while read -r name corpus; do
  [ -n "$name" ] || continue
  echo "$name" | grep -Eq -- "$pick" || continue
  run_one "$name" "$corpus" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done < "$list"
wait
if [ -s "$failures" ]; then
  echo "fuzz-run: crashes in $(tr '\n' ' ' < "$failures")(inputs under $build/fuzz-crashes)"
  exit 1
fi
