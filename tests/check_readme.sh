#!/bin/bash
# The README's examples, run as written: every block after a line
# "<!-- example: NAME -->" runs in one work folder (with `build` standing for
# the build folder and a home of its own), in README order, and what each
# makes is read back with sox, ffprobe, ImageMagick, xmllint and exiftool.
# Then the README's other claims that the code can answer: every option it
# names is in --help, every preset of its table is listed, every top-level
# folder is in its layout.
# Usage: check_readme.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -u
tree=$1 build=$2 work=$3
readme=$tree/README.md
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need sox sox
need ffprobe ffmpeg
need identify imagemagick
need exiftool libimage-exiftool-perl
need xmllint libxml2-utils

rm -rf "$work"; mkdir -p "$work/home"
ln -s "$build" "$work/build"
cd "$work" || fail "no work folder"
for v in $(env | grep -o '^QVT_[A-Z0-9_]*'); do unset "$v"; done
unset DISPLAY WAYLAND_DISPLAY
export HOME=$work/home LC_ALL=C TZ=UTC

guide=$tree/batch/scripting/README.md
# The text of the block that follows "<!-- example: NAME -->" in a file.
block() {
  awk -v name="$1" '
    $0 == "<!-- example: " name " -->" { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$2"
}
run() {
  block "$1" "${2:-$readme}" >"$1.sh"
  [ -s "$1.sh" ] || fail "the README has no example \"$1\""
  bash -e "$1.sh" >"$1.out" 2>&1 || { cat "$1.out"; fail "the README's example \"$1\" failed"; }
}
examples=$(sed -n 's/^<!-- example: \(.*\) -->$/\1/p' "$readme")
[ "$(echo $examples)" = "defaultjob add queuefile script xmp postencode" ] || fail "the README's examples are now: $examples"

run defaultjob
job="$HOME/.qvt/Documents/QVT Jobs/Job 1"
[ "$(sox --i -r "$job/tone_1.wav") $(sox --i -c "$job/tone_1.wav")" = "48000 2" ] || fail "the default job's WAV is not 48 kHz stereo"
[ "$(identify -format '%m %wx%h' "$job/bars.jpg")" = "JPEG 720x480" ] || fail "the default job's JPEG"
grep -qx "tone_1.wav" defaultjob.out && grep -qx "bars.jpg" defaultjob.out || fail "ls does not show the outputs"

run add
grep -q "^MP3	system	MP3 192 kbps Stereo	" add.out || fail "--list-presets does not show the preset"
got=$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate -of csv=p=0 out/tone.mp3)
[ "$got" = "mp3,44100,2,192000" ] || fail "out/tone.mp3 is $got"
grep -q "^codec_name=mp3$" add.out && grep -q "^bit_rate=192000$" add.out || fail "the README's ffprobe line printed otherwise"

run queuefile
for f in tone voice tone_1 voice_1; do
  [ "$(sox --i -r mono/$f.wav) $(sox --i -c mono/$f.wav)" = "48000 1" ] || fail "mono/$f.wav is not 48 kHz mono"
done
xmllint --noout --relaxng "$tree/platform/Backend/schema/PropertyTree.rng" mono.xml 2>/dev/null || fail "mono.xml"

run script
for line in "preset true" "queued 0" "finished true $work/scripted.mp3"; do
  grep -qx "$line" script.out || fail "the script did not print \"$line\""
done
got=$(ffprobe -v error -show_entries stream=sample_rate,channels,bit_rate -of csv=p=0 scripted.mp3)
[ "$got" = "44100,2,128000" ] || fail "scripted.mp3 is $got"

run xmp
grep -q "^Title *: Test Tone$" xmp.out || fail "exiftool shows no title"
grep -q "^Tracks Markers Name *: first, second$" xmp.out || fail "exiftool shows no cue points"
grep -q "^Tracks Markers Start Time *: 127008000000, 381024000000$" xmp.out || fail "the cue points' times"
[ "$(sox --i -r tagged.wav) $(sox --i -c tagged.wav)" = "48000 2" ] || fail "tagged.wav"

[ -f "$build/tests/afterjobhost_fixtures/Commands1.vpe" ] ||
  fail "the post-encode example needs the fixture command: build the target afterjob_fixture_cmds1"
run postencode
got=$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate -of csv=p=0 posted/chirp.mp3)
[ "$got" = "mp3,44100,2,192000" ] || fail "posted/chirp.mp3 is $got"
grep -qx "AddOutputFile 1 1 $work/posted/chirp.mp3" postencode.out || fail "the command was not given the output"
[ "$(grep -c '^Execute' commands.log)" = 1 ] && grep -qx "Execute 1" commands.log || fail "the command did not run once"
grep -q '^Execute 2' commands.log && fail "a command the preset leaves off ran"
# The same run with the preset as shipped: the command is loaded but stays off.
rm -f commands.log
AFTERJOB_FIXTURE_LOG=$PWD/commands.log QVT_APP_DIR=$PWD/app \
  "$build/bin/qvthost" --plugins build/plugins --add chirp.wav --preset "$build/bin/MediaIO/systempresets/3F3F3F3F_4D503320/02 MP3 192 kbps Stereo.epr" --output shipped \
  >shipped.out 2>&1 || { cat shipped.out; fail "the shipped preset's run failed"; }
[ -s shipped/chirp.mp3 ] && grep -qx "load 1" commands.log || fail "the shipped preset's run did not load the command"
grep -q '^Execute' commands.log && fail "the command ran with the shipped preset, which leaves it off"

# The scripting guide's two examples.
[ "$(sed -n 's/^<!-- example: \(.*\) -->$/\1/p' "$guide" | tr '\n' ' ')" = "guide-encode guide-errors " ] ||
  fail "the scripting guide's examples changed"
run guide-encode "$guide"
grep -q "^formats: .*MP3" guide-encode.out || fail "the guide's script printed no formats"
for line in "source: 44100 Hz, Stereo, 2 s" "loaded: true" "queued: 0" "finished: true $work/guide.mp3 at 1"; do
  grep -qx "$line" guide-encode.out || fail "the guide's script did not print \"$line\""
done
got=$(ffprobe -v error -show_entries stream=sample_rate,channels,bit_rate -of csv=p=0 guide.mp3)
[ "$got" = "44100,2,320000" ] || fail "guide.mp3 is $got"
run guide-errors "$guide"
for line in "format: null" "preset: false" "encode: -1608908697" "caught: Error: Illegal number of arguments." \
            "caught: Error: A NULL interface pointer has been dereferenced."; do
  grep -qx "$line" guide-errors.out || fail "the guide's error script did not print \"$line\""
done

# Every option the README names is one the host knows.
"$build/bin/qvthost" --help >help.txt || fail "--help"
for option in $(grep -o -- '--[a-z][a-z-]*' "$readme" | sort -u); do
  # Options of the other tools the README runs (ctest, xmllint, sbatch,
  # scripts/check-tidy).
  case $option in --relaxng|--output-on-failure|--timeout|--build|--target|--array|--cpus-per-task|--wait|--base|--all) continue ;; esac
  grep -q -- "^  $option\b" help.txt || fail "the README names $option, which --help does not list"
done
# Every preset of its table is a system preset.
"$build/bin/qvthost" --list-presets >presets.txt || fail "--list-presets"
sed -n '/^| Format | Presets |$/,/^$/p' "$readme" | tail -n +3 | while IFS='|' read -r _ format names _; do
  format=$(echo "$format" | sed 's/^ *//; s/ *$//')
  names=$(echo "$names" | sed 's/ ([^)]*)//g')
  IFS=',' read -ra list <<<"$names"
  for name in "${list[@]}"; do
    name=$(echo "$name" | sed 's/^ *//; s/ *$//')
    grep -qF "$format	system	$name	" presets.txt || { echo "FAIL: the README lists \"$name\" ($format)"; exit 1; }
  done
done || exit 1
# Every top-level folder has its line in the layout.
for dir in $(cd "$tree" && ls -d */ .ci/ | tr -d /); do
  case $dir in build|build-*) continue ;; esac
  grep -q "^- \`$dir/\`: " "$readme" || fail "the README's layout has no line for $dir/"
done
echo "PASS"
