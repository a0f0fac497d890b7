#!/bin/sh
# Makes the seed queue files of QueueFile_fuzz with the host itself: a WAV
# (ffmpeg) and a TIFF (ImageMagick) queued by --add and saved as added,
# every item waiting. The seeds are stored beside this script; run it again
# to remake them, or with a folder to write a copy elsewhere.
# Usage: make-corpus.sh QVTHOST [FOLDER]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
host=$1
out=${2:-$here/corpus}
mkdir -p "$out"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.1 "$home/tone.wav"
convert -size 16x12 gradient:red-blue -type TrueColor -depth 8 -compress none "$home/bars.tif"
QVT_HOME=$home QVT_HEADLESS=1 "$host" --add "$home/tone.wav" "$home/bars.tif" --output "$home/out" \
  --save-queue "$home/queue.xml" > "$home/report.txt" 2>&1 || { cat "$home/report.txt"; exit 1; }
# The folders of this run mean nothing to the fuzzer: one short name each.
sed "s|$home|/q|g" "$home/queue.xml" > "$out/added.xml"
