#!/bin/sh
# Runs every fuzz target of a fuzzing build for the given seconds.
# Usage: fuzz-run.sh BUILD SECONDS
# Each target starts from its seed folder (copied, so the tree is not
# changed) and keeps what it found in BUILD/fuzz-corpus/NAME; crashes land in
# BUILD/fuzz-crashes/NAME. A crash input, once mended, goes into the target's
# seed folder so the normal tests replay it. Ends non-zero if any target
# found a crash.
set -eu
build=$1
seconds=$2
list="$build/fuzz-targets.txt"
[ -f "$list" ] || { echo "fuzz-run: no $list (build with make fuzz first)"; exit 1; }
failed=""
while read -r name corpus; do
  [ -n "$name" ] || continue
  work="$build/fuzz-corpus/$name"
  crashes="$build/fuzz-crashes/$name"
  mkdir -p "$work" "$crashes"
  [ -n "$corpus" ] && [ -d "$corpus" ] && cp -R "$corpus"/. "$work"/ 2>/dev/null || true
  echo "fuzz-run: $name for $seconds s"
  if ! "$build/fuzz/$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$crashes/" "$work" \
      > "$build/fuzz-crashes/$name.log" 2>&1; then
    failed="$failed $name"
    tail -n 40 "$build/fuzz-crashes/$name.log"
  fi
  grep -E "^stat::number_of_executed_units|^#[0-9]+.*DONE" "$build/fuzz-crashes/$name.log" | tail -n 2 || true
done < "$list"
if [ -n "$failed" ]; then
  echo "fuzz-run: crashes in$failed (inputs under $build/fuzz-crashes)"
  exit 1
fi
