#!/bin/sh
# Builds and runs the ThreadSanitizer subset: the programs of
# scripts/tsan-tests.txt in an already configured -DQVT_TSAN=ON build.
# Usage: tsan-run.sh BUILD [JOBS]
# Every report ends its test program (halt_on_error), so a race or a
# lock-order inversion fails the test that shows it; the race probe's test
# passes only when its report appears.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$1
jobs=${2:-4}
programs=$(grep -v '^#' "$here/tsan-tests.txt" | grep -v '^$')
cmake --build "$build" -j "$jobs" --target $programs
labels=$(echo $programs | sed 's/ /$|^/g')
cd "$build" && ctest -j "$jobs" -L "^$labels\$" --output-on-failure --timeout 900
