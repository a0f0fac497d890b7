#!/bin/sh
# The README's two commands, for a machine that has only sh and apt-get:
#   sh qvt.sh run    installs what is missing (make included), builds, runs
#                    the host's default job
#   sh qvt.sh test   installs what is missing, builds, runs every test
# Any other target of the Makefile works too; VAR=value arguments after the
# target go to make unchanged (BUILD=build-asan, CMAKE_FLAGS=...).
set -eu
cd "$(dirname "$0")"
if [ $# -lt 1 ]; then
  echo "usage: sh qvt.sh run|test [VAR=value ...]" >&2
  exit 2
fi
# Without make the Makefile's own set-up cannot run, so do it here first;
# with make, the make target checks the packages itself.
if ! command -v make >/dev/null 2>&1; then
  sh scripts/setup.sh
  if ! command -v make >/dev/null 2>&1; then
    echo "qvt.sh: make is still missing after installing the packages" >&2
    exit 1
  fi
fi
exec make "$@"
