#!/bin/bash
# Every refusal gives its true reason and names the file, through the host
# with the plug-ins loaded from disk and files made at test time: empty
# files of every importable kind, an unlisted extension, damaged pictures
# and movies, an unreadable file, a format that cannot serve its source;
# every exporter's full disk, missing folder, refused folder and folder in
# the output's place. Then the names and lengths that come out: a name with
# dots, a 0.5 s sound through the AVI preset, the script's source
# information and a thrown number's place.
# Usage: check_truereasons.sh QVTHOST HOME FAILWRITES
# FAILWRITES: the preloaded library that fails the writes to the files
# matching QVT_FAIL_WRITES with EIO.
set -u
host=$1 home=$2 failwrites=$3
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need sox sox; need convert imagemagick; need ffmpeg ffmpeg; need python3 python3
# as_user: unprivileged when run as root, so that file modes count. That
# user may not reach the tree (a clone under /root): then the home is in a
# folder of the check's own and that user runs a copy of the build's programs.
. "$(dirname "$0")/unprivileged.sh"
unprivileged_host "$host" "$home"
home=$user_home

rm -rf "$home"; mkdir -p "$home/work/out"
export QVT_HOME=$home QVT_HEADLESS=1 LC_ALL=C.UTF-8 TZ=UTC
unset QVT_PLUGINS_DIR
work=$home/work
cd "$work" || fail "no work folder"
sox -n -r 48000 -c 2 -b 16 tone.wav synth 1 sine 440 vol 0.5 || fail "sox cannot make the tone"
sox -n -r 48000 -c 2 -b 16 tone.aif synth 1 sine 440 vol 0.5 || fail "sox cannot make the AIFF"
convert -size 64x48 gradient:red-blue -depth 8 still.tif || fail "convert cannot make the still"
open_up() { chmod -R a+rwX "$home"; chmod a+rx "$(dirname "$home")"; }

# The reason the host gives for a source it does not add.
not_added() { # file [more --add arguments]
  local file=$1; shift
  "$host" --add "$file" "$@" --output "$work/out" 2>&1 | grep "^qvthost: not added $file: " | head -1 |
    sed "s|^qvthost: not added $file: ||"
}

# Empty files of every kind an importer lists.
exts=$("$host" --list-formats | sed -n '/^input formats/,$p' | tail -n +2 | cut -f2 | tr ',; ' '\n\n\n' |
  tr 'A-Z' 'a-z' | grep -E '^[a-z0-9]+$' | sort -u)
[ -n "$exts" ] || fail "no importable extensions listed"
for ext in $exts; do
  : >"empty.$ext"
  why=$(not_added "empty.$ext")
  grep -q "^The source file is empty\. (" <<<"$why" || fail "empty .$ext: '$why'"
done
echo "ok: empty files of $(wc -w <<<"$exts") kinds"

# Types no importer lists: which types are taken.
printf 'G\x40\x00\x10' >clip.ts
sox -n -r 44100 -c 1 -b 16 clip.wav synth 0.2 sine 440 && cp clip.wav clip.mp3 || fail "sox cannot make the sound"
for ext in ts mp3; do
  why=$(not_added clip.$ext)
  grep -q "^No importer takes files of the type \.$ext\. The types taken are \..*\.WAV.* (" <<<"$why" ||
    fail "unlisted type .$ext: '$why'"
done
echo "ok: unlisted types"

# Damaged files, cut or altered here from what the outside tools make: the
# reason says where the damage is (neither permissions nor compression).
# Each picture is cut in its header or before its picture's data, each
# sound and movie in its header, and a sound before its first sample.
convert -size 32x32 xc:green pic.bmp && convert -size 32x32 xc:green pic.gif &&
  convert -size 32x32 gradient:red-blue -depth 8 pic.tif && convert -size 32x32 gradient:red-blue pic.psd ||
  fail "convert failed"
ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v mjpeg -y movie.mov &&
  ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v mjpeg -y movie.avi &&
  ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v libx264 -y movie.mp4 || fail "ffmpeg failed"
# cut_at FILE BYTES NAME: the file's first bytes as NAME.
cut_at() { head -c "$2" "$1" >"$3"; }
# poke FILE OFFSET TEXT: TEXT written over the file's bytes at OFFSET.
poke() { printf '%s' "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
# The offset of the first bytes given in hex (python: the tools' files are binary).
offset_of() { python3 -c 'import sys; print(open(sys.argv[1], "rb").read().find(bytes.fromhex(sys.argv[2])))' "$1" "$2"; }
header="The damage is in its header."
cut_at pic.bmp 30 head.bmp
cut_at pic.gif 10 head.gif
cut_at pic.gif $(($(offset_of pic.gif 2c00000000) + 5)) data.gif
cut_at pic.tif 20 head.tif
cut_at pic.psd 20 head.psd
# The layered image cut after the first byte of its picture's data: past its
# colour mode data, resources and layers (each a big-endian length and its bytes).
picture_at=$(python3 -c '
import sys
d = open(sys.argv[1], "rb").read()
at = 26
for section in range(3):
    at += 4 + int.from_bytes(d[at:at + 4], "big")
print(at)' pic.psd)
cut_at pic.psd $((picture_at + 1)) data.psd
cut_at movie.mov 30 head.mov
cut_at movie.mp4 30 head.mp4
cut_at movie.avi 100 head.avi
cp tone.wav head.wav; poke head.wav "$(offset_of tone.wav 666d7420)" "xxxx"
cp tone.aif head.aif; poke head.aif "$(offset_of tone.aif 434f4d4d)" "xxxx"
# A movie whose sample-to-chunk table claims more entries than it holds:
# damaged past its header, where no place is known.
cp movie.mp4 table.mp4
poke table.mp4 $(($(offset_of movie.mp4 73747363) + 8)) "$(printf '\x7f\xff\xff\xff')"
# The sound's chunk header kept, none of its samples.
cut_at tone.aif $(($(offset_of tone.aif 53534e44) + 16)) samples.aif
cut_at tone.wav $(($(offset_of tone.wav 64617461) + 8)) nodata.wav
# file | the sentence that follows the importer's reason
rows=(
  "head.bmp|$header"
  "head.gif|$header" "data.gif|The damage is at picture 1."
  "head.tif|$header"
  "head.psd|$header" "data.psd|The damage is at picture 1."
  "head.mov|$header" "head.mp4|$header" "table.mp4|" "head.avi|$header"
  "head.wav|$header" "head.aif|$header" "samples.aif|The damage is at sample 1."
)
# A sound whose data holds no sample has nothing to import, which is said.
why=$(not_added nodata.wav)
grep -q "^The source file does not have any importable content\. (" <<<"$why" || fail "no samples: '$why'"
for row in "${rows[@]}"; do
  IFS='|' read -r file where <<<"$row"
  why=$(not_added "$file")
  [ -n "$why" ] || fail "damaged $file was added"
  grep -qi "permission\|compression" <<<"$why" && fail "damaged $file: '$why'"
  # No place known: the importer's reason alone.
  [ -n "$where" ] || where="The source file appears to be corrupted. Please check that it is a valid file."
  grep -qF "$where (" <<<"$why" || fail "damaged $file: '$why', not '$where'"
done
echo "ok: damaged files, ${#rows[@]} places"

# An unreadable file.
cp tone.wav locked.wav; chmod 000 locked.wav; open_up; chmod 000 locked.wav
why=$("${as_user[@]}" "$user_host" --add locked.wav --output "$work/out" 2>&1 | grep "^qvthost: not added locked.wav: ")
grep -q "^qvthost: not added locked.wav: The source file cannot be read: permission denied\. (" <<<"$why" ||
  fail "unreadable: '$why'"
echo "ok: unreadable file"

# A format that cannot serve the source: refused when the item is made.
preset_of() { "$host" --list-presets | awk -F'\t' -v f="$1" '$1 == f && $2 == "system" { print $3; exit }'; }
wavpreset=$(preset_of "Windows Waveform"); jpgpreset=$(preset_of "JPEG"); avipreset=$(preset_of "Uncompressed Microsoft AVI")
aifpreset=$(preset_of "Audio Interchange File Format")
[ -n "$wavpreset" ] && [ -n "$jpgpreset" ] && [ -n "$avipreset" ] && [ -n "$aifpreset" ] || fail "system presets missing"
why=$(not_added still.tif --preset "$wavpreset")
[ "$why" = "The format Windows Waveform writes only audio and the source has no audio: $work/still.tif" ] ||
  fail "sound preset for a still: '$why'"
why=$(not_added tone.wav --preset "$jpgpreset")
[ "$why" = "The format JPEG writes only pictures and the source has no video: $work/tone.wav" ] ||
  fail "still preset for a sound: '$why'"
ls out | grep -q . && fail "an unfit preset wrote $(ls out)"
echo "ok: unfit presets"

# Every exporter: a full disk, a failing disk, a missing folder, a refused
# folder and a folder in the output's place, each with its own text naming
# the file.
encode_js() { # format source output
  cat <<JS
var tc = app.getTranscodeCore();
var enc = tc.createEncoderForFormat("$1");
enc.onEncodeFinished = function (ok) { print("finished " + ok); };
print("queued " + enc.encode("$2", "$3"));
tc.runBatch();
JS
}
failed_line() { # report output
  grep "^qvthost: failed $2: " <<<"$1" | head -1 | sed "s|^qvthost: failed $2: ||"
}
rows=(
  "Windows Waveform|tone.wav|wav"
  "Audio Interchange File Format|tone.wav|aif"
  "MP3|tone.wav|mp3"
  "Windows Bitmap|still.tif|bmp"
  "Targa|still.tif|tga"
  "JPEG|still.tif|jpg"
  "Animated GIF|still.tif|gif"
  "Uncompressed Microsoft AVI|still.tif|avi"
)
mkdir -p locked eio; chmod 0555 locked
# A sanitized host wants its runtime first among the preloaded libraries.
preload=$failwrites
runtime=$(ldd "$host" | awk '/libasan/ { print $3; exit }')
[ -n "$runtime" ] && preload=$runtime:$failwrites
for row in "${rows[@]}"; do
  IFS='|' read -r format source ext <<<"$row"
  # Full: past the file-size limit a write fails instead of ending the process.
  out=$work/out/full.$ext
  encode_js "$format" "$work/$source" "$out" >run.js
  report=$(ulimit -f 4; trap '' XFSZ; "$host" --headless --script run.js 2>&1)
  grep -qx "finished false" <<<"$report" || fail "$format full: did not fail: $report"
  why=$(failed_line "$report" "$out")
  [ "$why" = "Error compiling movie. Disk Full. Output file: $out" ] || fail "$format full: '$why'"
  # Failing: every write to the output answers EIO, as a failing disk does.
  # The item fails with that, its output goes, and the run's exit says so.
  preset=$(preset_of "$format")
  report=$(LD_PRELOAD=$preload QVT_FAIL_WRITES="$work/eio/*" "$host" --add "$work/$source" --preset "$preset" \
    --output "$work/eio" 2>&1); code=$?
  out=$(sed -n "s|^qvthost: added $work/$source -> \(.*\) (.*|\1|p" <<<"$report" | head -1)
  [ -n "$out" ] || fail "$format failing: not added: $report"
  [ $code -ne 0 ] || fail "$format failing: exit 0: $report"
  grep -qxF "qvthost: failed: $out: Error compiling movie. I/O Error. Output file: $out" <<<"$report" ||
    fail "$format failing: $report"
  [ -z "$(ls eio)" ] || fail "$format failing: left $(ls eio)"
  # A missing folder.
  out=$work/nofolder/out.$ext
  encode_js "$format" "$work/$source" "$out" >run.js
  report=$("$host" --headless --script run.js 2>&1)
  why=$(failed_line "$report" "$out")
  [ "$why" = "Error compiling movie. The output folder does not exist. Output file: $out" ] ||
    fail "$format missing folder: '$why' $report"
  # A refused folder, as an unprivileged user.
  out=$work/locked/refused.$ext
  encode_js "$format" "$work/$source" "$out" >run.js
  open_up; chmod 0555 locked
  report=$("${as_user[@]}" "$user_host" --headless --script run.js 2>&1)
  why=$(failed_line "$report" "$out")
  [ "$why" = "Error compiling movie. You do not have permission to create or delete the output file. Output file: $out" ] ||
    fail "$format refused folder: '$why' $report"
  [ -e "$out" ] && fail "$format refused folder: a file was made"
  echo "ok: $format"
done

# Saved queues: an output folder that is gone, and a folder in the output's
# place (numbering off, so the name stays).
"$host" --add tone.wav --preset "$wavpreset" --output "$work/qout" --save-queue "$work/saved.xml" >/dev/null 2>&1 ||
  fail "the queue to save did not run"
sed "s|$work/qout/|$work/gone/|" saved.xml >gone.xml
report=$("$host" --queue "$work/gone.xml" 2>&1 | tr -d '\r' | tr '\n' ' ')
grep -q "ended $work/gone/tone.wav: Failed after [0-9.]* s: Error compiling movie.  The output folder does not exist.  Output file: $work/gone/tone.wav " <<<"$report" ||
  fail "queue with a missing folder: $report"
sed -i 's|\(<Bool key="IncrementOutputFilePath">\)true<|\1false<|' "$home/Preferences/QVTPrefs.xml"
grep -q '"IncrementOutputFilePath">false<' "$home/Preferences/QVTPrefs.xml" || fail "numbering is not off"
rm -f qout/tone.wav; mkdir -p qout/tone.wav
report=$("$host" --queue "$work/saved.xml" 2>&1)
grep -q "ended $work/qout/tone.wav: Failed after [0-9.]* s: Encode failed because the output $work/qout/tone.wav is a folder\.$" <<<"$report" ||
  fail "queue with a folder as output: $report"
echo "ok: saved queues"

# A name with dots keeps all of them but the extension's.
cp tone.wav "mix 5.1 final.wav"
report=$("$host" --add "mix 5.1 final.wav" --preset "$aifpreset" --output "$work/out" 2>&1)
grep -q "^qvthost: added mix 5.1 final.wav -> $work/out/mix 5.1 final.aif" <<<"$report" ||
  fail "name with dots: $report"
[ -s "$work/out/mix 5.1 final.aif" ] || fail "no mix 5.1 final.aif: $(ls out)"
echo "ok: name with dots"

# A 0.5 s sound through the AVI preset keeps every sample.
sox -n -r 48000 -c 2 -b 16 half.wav synth 0.5 sine 440 vol 0.5 || fail "sox cannot make the half second"
report=$("$host" --add half.wav --preset "$avipreset" --output "$work/out" 2>&1)
avi=$(ls "$work"/out/half*.avi 2>/dev/null | head -1)
[ -n "$avi" ] || fail "no AVI of half.wav: $report"
ffmpeg -v error -i "$avi" -map 0:a -c:a pcm_s16le -y half-back.wav || fail "ffmpeg cannot read the AVI's audio"
samples=$(sox --i -s half-back.wav)
[ "$samples" -ge 23999 ] && [ "$samples" -le 24001 ] || fail "half.wav through AVI: $samples samples, not 24000"
echo "ok: 0.5 s through AVI ($samples samples)"

# The script's source information holds only what the source has, and a
# thrown number is reported with the script's file and line.
cat >info.js <<JS
var tc = app.getTranscodeCore();
print("aiff " + Object.keys(tc.getSourceInfo("$work/tone.aif")).join(","));
print("still " + Object.keys(tc.getSourceInfo("$work/still.tif")).join(","));
var enc = tc.createEncoderForFormat("Windows Waveform");
enc.onEncodeFinished = function (ok) {
  throw 42;
};
enc.encode("$work/tone.wav", "$work/out/thrown.wav");
tc.runBatch();
JS
report=$("$host" --headless --script "$work/info.js" 2>&1)
grep -qx "aiff description,sampleRate,channelType,duration" <<<"$report" || fail "AIFF information: $report"
grep -qx "still description,frameRate,width,height,parX,parY,fieldType,duration" <<<"$report" ||
  fail "still information: $report"
grep -q "^qvthost: script error in onEncodeFinished: $work/info.js:6: 42$" <<<"$report" || fail "thrown number: $report"
echo "PASS"
