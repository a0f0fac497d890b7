#!/bin/bash
# A card clip made by the card kit opens in the card importer under the
# default plug-ins: a script exports its video file to WAV, AVI and BMP, and
# ffprobe and mediainfo read back the clip's own two channels (not the
# silence another importer gives) and its frames.
# Usage: check_cardclip.sh QVTHOST MAKECARD HOME
set -u
host=$1 makecard=$2 home=$3
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need ffmpeg ffmpeg; need ffprobe ffmpeg; need mediainfo mediainfo

rm -rf "$home"; mkdir -p "$home/work"
export QVT_HOME=$home QVT_HEADLESS=1 LC_ALL=C.UTF-8 TZ=UTC
unset QVT_PLUGINS_DIR
work=$home/work
video=$("$makecard" "$work/CARD" 0001AB) || fail "the card kit could not make the clip"
[ -f "$video" ] || fail "no clip video $video"

cat >"$work/card.js" <<JS
var tc = app.getTranscodeCore();
function run(format, output) {
    var enc = tc.createEncoderForFormat(format);
    // The clip's own rate: the nearest system preset runs at 29.97.
    if (format == "Uncompressed Microsoft AVI")
        enc.setFrameRate("25");
    enc.onEncodeFinished = function (ok) { print(format + " " + ok); };
    print("queued " + format + " " + enc.encode("$video", output));
}
run("Windows Waveform", "$work/card.wav");
run("Uncompressed Microsoft AVI", "$work/card.avi");
run("Windows Bitmap", "$work/card.bmp");
tc.runBatch();
JS
report=$("$host" --headless --script "$work/card.js" 2>&1); code=$?
echo "$report"
[ $code -eq 0 ] || fail "the script exited $code"
for f in "Windows Waveform" "Uncompressed Microsoft AVI" "Windows Bitmap"; do
  grep -qx "queued $f 0" <<<"$report" || fail "$f: not queued"
  grep -qx "$f true" <<<"$report" || fail "$f: the export failed"
done

# Audio: the clip's two channel files, 48 kHz, one second, not silence.
wav=$(ffprobe -v error -show_streams -show_format "$work/card.wav")
grep -q "^sample_rate=48000" <<<"$wav" && grep -q "^channels=2" <<<"$wav" || fail "WAV streams: $wav"
duration=$(sed -n 's/^duration=//p' <<<"$wav" | head -1)
awk -v d="$duration" 'BEGIN { exit !(d >= 0.98 && d <= 1.02) }' || fail "WAV duration $duration"
peak=$(ffmpeg -hide_banner -nostdin -i "$work/card.wav" -af volumedetect -f null - 2>&1 | sed -n 's/.*max_volume: \(-*[0-9.]*\) dB/\1/p')
awk -v p="$peak" 'BEGIN { exit !(p != "" && p > -30) }' || fail "WAV is silent (peak $peak dB)"
mediainfo --Output=JSON "$work/card.wav" | grep -q '"Channels": *"2"' || fail "mediainfo: WAV channels"

# Picture: the clip's 25 frames at its 25 fps (the size is the preset's),
# with the card's test picture in them, not black; the still likewise.
avi=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate,nb_frames -of compact "$work/card.avi")
grep -q "r_frame_rate=25/1" <<<"$avi" && grep -q "nb_frames=25" <<<"$avi" || fail "AVI frames: $avi"
luma() { ffmpeg -hide_banner -nostdin -i "$1" -vf signalstats,metadata=print:key=lavfi.signalstats.YAVG -frames:v 1 \
  -f null - 2>&1 | sed -n 's/.*YAVG=\([0-9.]*\).*/\1/p' | head -1; }
y=$(luma "$work/card.avi"); awk -v y="$y" 'BEGIN { exit !(y != "" && y > 160) }' || fail "AVI picture is dark ($y of 1023)"
y=$(luma "$work/card.bmp"); awk -v y="$y" 'BEGIN { exit !(y != "" && y > 40) }' || fail "BMP picture is dark ($y of 255)"
mediainfo --Inform='Video;%FrameCount%' "$work/card.avi" | grep -qx 25 || fail "mediainfo: AVI frame count"
echo "PASS"
