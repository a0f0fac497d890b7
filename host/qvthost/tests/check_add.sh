#!/bin/bash
# Queues from the command line: qvthost --add with a preset by name and by
# file, --save-queue and a later --queue run, the lists, an item that fails
# and a source no importer reads, the one-line refusals before anything
# starts, and --help naming every option and every environment variable the
# tree reads.
# Usage: check_add.sh QVTHOST HOME SOURCE_DIR WAVIN FAKEEXPORTER SCHEMA
set -u
host=$1 home=$2 tree=$3 wavin=$4 fake=$5 schema=$6
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need sox sox
need ffprobe ffmpeg
need xmllint libxml2-utils

rm -rf "$home"; mkdir -p "$home/work"
export QVT_HOME=$home/qvt QVT_HEADLESS=1 LC_ALL=C TZ=UTC
unset QVT_PLUGINS_DIR QVT_APP_DIR
cd "$home/work" || fail "no work folder"
sox -n -r 44100 -c 1 -b 16 tone.wav synth 1.5 sine 1000 gain -6 || fail "sox cannot make the tone"
sox -n -r 22050 -c 2 -b 16 voice.wav synth 1 sine 440 || fail "sox cannot make the second source"

# The refusals: exit 2, the cause on the first line of standard error. The
# checks of files and folders come before anything starts: one line and
# nothing on standard output; a bad command line adds the usage.
touch afile
refusals=(
  "one|--add nope.wav|--add: no such file: nope.wav"
  "one|--add tone.wav --output afile|--output: not a folder: afile"
  "one|--add tone.wav --output /proc/qvt-out|--output: cannot make the folder /proc/qvt-out"
  "one|--add tone.wav --save-queue /nonexistent/q.xml|--save-queue: no such folder: /nonexistent"
  "usage|--add|--add needs at least one file"
  "usage|--preset x|--preset, --output and --save-queue go with --add FILE..."
  "usage|--add tone.wav --queue q.xml|--add, --queue, --script and the lists are each a run of their own"
)
for row in "${refusals[@]}"; do
  IFS='|' read -r lines args cause <<<"$row"
  # shellcheck disable=SC2086
  "$host" $args >out.txt 2>err.txt; code=$?
  [ $code -eq 2 ] || fail "'$args' exited $code"
  head -1 err.txt | grep -qF -- "qvthost: $cause" || fail "'$args': first error line is '$(head -1 err.txt)'"
  if [ "$lines" = one ]; then
    [ "$(wc -l <err.txt)" -eq 1 ] || fail "'$args': not one error line: $(cat err.txt)"
    [ ! -s out.txt ] || fail "'$args' started: $(head -3 out.txt)"
  fi
done
# An unknown preset is known only once the presets are loaded: one line on
# standard error, exit 2, nothing encoded.
"$host" --add tone.wav --preset "No Such Preset" --output never >out.txt 2>err.txt; code=$?
[ $code -eq 2 ] || fail "an unknown preset exited $code"
[ "$(wc -l <err.txt)" -eq 1 ] && grep -q 'no preset named "No Such Preset"' err.txt || fail "unknown preset: $(cat err.txt)"
[ -z "$(ls never 2>/dev/null)" ] || fail "an unknown preset encoded something"

# The issue's command: an MP3 at the preset's rate and bit rate, with
# per-item progress and the summary.
"$host" --add tone.wav --preset "MP3 192 kbps Stereo" --output out/ >out.txt 2>err.txt; code=$?
[ $code -eq 0 ] || { cat out.txt err.txt; fail "--add exited $code"; }
for line in "^qvthost: added tone.wav -> $home/work/out/tone.mp3 (MP3 192 kbps Stereo)$" \
            "^qvthost: started $home/work/out/tone.mp3 (MP3)$" "^qvthost: progress $home/work/out/tone.mp3 " \
            "^qvthost: ended $home/work/out/tone.mp3: Done" "^tone\.wav  *out/tone\.mp3  *MP3  .*  Done  "; do
  grep -q -- "$line" out.txt || { cat out.txt; fail "no line '$line'"; }
done
got=$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate -of csv=p=0 out/tone.mp3)
[ "$got" = "mp3,44100,2,192000" ] || fail "the MP3 is $got"

# Two sources, a preset file, the queue saved as added (both waiting) and
# run again later from that file.
preset=$(ls "$(dirname "$host")/MediaIO/systempresets/3F3F3F3F_57415645/"*"WAV 48 kHz 16-bit Mono.epr") ||
  fail "the mono WAV preset is not installed beside the host"
"$host" --add tone.wav voice.wav --preset "$preset" --output two --save-queue two.xml >out.txt 2>err.txt; code=$?
[ $code -eq 0 ] || { cat out.txt err.txt; fail "two sources exited $code"; }
for f in tone voice; do
  [ "$(sox --i -r two/$f.wav) $(sox --i -c two/$f.wav)" = "48000 1" ] || fail "two/$f.wav is not 48 kHz mono"
done
xmllint --noout --relaxng "$schema" two.xml 2>/dev/null || fail "the saved queue does not match the schema"
[ "$(grep -c 'key="Status" type="6">0<' two.xml)" -eq 2 ] || fail "the saved queue does not hold two waiting items"
rm two/tone.wav two/voice.wav
"$host" --queue two.xml >out.txt 2>&1 || { cat out.txt; fail "the saved queue did not run"; }
[ -s two/tone.wav ] && [ -s two/voice.wav ] || fail "the saved queue did not encode both sources again"

# The lists.
"$host" --list-presets >out.txt 2>err.txt || fail "--list-presets failed: $(cat err.txt)"
head -1 out.txt | grep -qx "format	kind	name	description" || fail "--list-presets has no header"
grep -q "^MP3	system	MP3 128 kbps Stereo	" out.txt || fail "--list-presets lacks the MP3 preset"
grep -q "^qvthost:" out.txt && fail "--list-presets printed the start-up report"
"$host" --list-formats >out.txt 2>err.txt || fail "--list-formats failed: $(cat err.txt)"
grep -q "^MP3	.mp3	audio	3F3F3F3F_4D503320$" out.txt || fail "--list-formats lacks MP3"
grep -q "^Windows WAVE audio file	WAV$" out.txt || fail "--list-formats lacks the WAV importer"

# A source no importer reads and an item whose export fails: exit 1, each
# cause on standard error, the other source still encoded.
mkdir -p fakeplugins && cp "$wavin" "$fake" fakeplugins/
echo "not media" >notes.txt
FAKEEXPORTER_RESULT=7 "$host" --plugins fakeplugins --add notes.txt tone.wav --output failing >out.txt 2>err.txt; code=$?
[ $code -eq 1 ] || { cat out.txt err.txt; fail "a failing queue exited $code"; }
grep -q "^qvthost: not added notes.txt: No importer takes files of the type .txt. The types taken are .WAV. (A0070064)$" err.txt ||
  fail "no cause for notes.txt: $(cat err.txt)"
grep -q "^qvthost: failed: $home/work/failing/tone: Error compiling movie. Out of memory.$" err.txt ||
  fail "no reason for the failed item: $(cat err.txt)"
grep -q "^qvthost: ended $home/work/failing/tone: Failed" out.txt || fail "no ended line for the failed item"

# --help: every option of the usage lines has a line of its own, and so has
# every QVT_ variable that the tree's own code reads.
"$host" --help >help.txt || fail "--help failed"
for option in $(grep -o -- '--[a-z-]*' <(sed -n '/^usage:/,/^  [A-Z]/p' help.txt) | sort -u); do
  grep -q -- "^  $option\b" help.txt || fail "--help has no line for $option"
done
variables=$(grep -rhoE '"QVT_[A-Z0-9_]+"' --include=*.cpp --include=*.h --include=*.c "$tree" \
  --exclude-dir=tests --exclude-dir=bench --exclude-dir=fuzz --exclude-dir=fixtures --exclude-dir=build |
  tr -d '"' | sort -u)
for variable in $variables; do
  grep -q "^  $variable " help.txt || fail "--help does not describe $variable"
done
echo "PASS"
