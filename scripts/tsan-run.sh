#!/bin/sh
# Builds and runs the ThreadSanitizer subset: the programs of
# scripts/tsan-tests.txt in an already configured -DQVT_TSAN=ON build.
# Usage: tsan-run.sh BUILD [JOBS [BASE]]
# With BASE, only the programs of the libraries changed since that commit
# (scripts/tsan-pick says how they are picked), as CI runs it.
# Every report ends its test program (halt_on_error), so a race or a
# lock-order inversion fails the test that shows it; the race probes' tests
# pass only when their report appears.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$1
jobs=${2:-4}
if [ $# -ge 3 ] && [ -n "$3" ]; then
  programs=$(python3 "$here/tsan-pick" "$build" "$3")
else
  programs=$(grep -v '^#' "$here/tsan-tests.txt" | grep -v '^$')
fi
echo "tsan-run: $(echo $programs | wc -w) programs:" $programs
cmake --build "$build" -j "$jobs" --target $programs
labels=$(echo $programs | sed 's/ /$|^/g')
cd "$build" && ctest -j "$jobs" -L "^$labels\$" --output-on-failure --timeout 900 ${CTEST_FLAGS:-}
