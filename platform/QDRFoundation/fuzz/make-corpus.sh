#!/bin/sh
# Makes the seed libraries of the resource reader's fuzz target: small
# shared objects with resource records made by the module resource macros,
# stripped. Run again to remake them (a C compiler is needed).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/corpus/elf}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/r.c" <<'C'
#include "QDR/ModuleResources.h"
QDR_MODULE_RESOURCE(gPiPL, "PiPL", 16000, 0x01, 0x00, 0x02, 0x03);
QDR_MODULE_TEXT_RESOURCE(gExtensions, "TEXT", 1, "mov\0avi");
QDR_MODULE_TEXT_RESOURCE(gName, "TEXT", 2, "x");
C
printf 'int f(void) { return 1; }\n' > "$work/none.c"
cc -x c++ -std=c++17 -I"$here/../include" -shared -fPIC -nostdlib -s -Wl,-z,noseparate-code,-z,max-page-size=16,--build-id=none -o "$out/resources.so" "$work/r.c"
cc -shared -fPIC -nostdlib -s -Wl,-z,noseparate-code,-z,max-page-size=16,--build-id=none -o "$out/no-resources.so" "$work/none.c"
