#!/bin/bash
# The stream's little-endian bytes, as an outside tool reads them.
set -euo pipefail
writer=$1
xxd=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# A longer file first: the write mode must truncate it.
head -c 100 /dev/zero > "$dir/ints.bin"
"$writer" "$dir/ints.bin"
got=$("$xxd" -p "$dir/ints.bin" | tr -d '\n')
# PutInt 0x11223344, PutByte 0xAB, PutShort 0x5566, PutInt64 0x0102030405060708,
# PutFloat 1.0, PutDouble 1.0
want=44332211ab665508070605040302010000803f000000000000f03f
if [ "$got" != "$want" ]; then
  echo "got  $got"
  echo "want $want"
  exit 1
fi
