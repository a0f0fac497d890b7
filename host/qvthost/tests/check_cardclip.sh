#!/bin/bash
# A card clip made by the card kit opens in the card importer under the
# default plug-ins: a script exports its video file to WAV, AVI and BMP, and
# ffprobe and mediainfo read back the clip's own two channels (not the
# silence another importer gives) and its frames. The clip's pixel aspect
# shapes the picture in the export's square pixels, and its start timecode
# (10:00:00:00) is the export's, read from the export's metadata by exiftool
# (the AVI) and ffprobe (the MP3).
# Usage: check_cardclip.sh QVTHOST MAKECARD HOME
set -u
host=$1 makecard=$2 home=$3
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need ffmpeg ffmpeg; need ffprobe ffmpeg; need mediainfo mediainfo; need exiftool libimage-exiftool-perl
need convert imagemagick

rm -rf "$home"; mkdir -p "$home/work"
export QVT_HOME=$home QVT_HEADLESS=1 LC_ALL=C.UTF-8 TZ=UTC
unset QVT_PLUGINS_DIR
work=$home/work
video=$("$makecard" "$work/CARD" 0001AB 10:00:00:00) || fail "the card kit could not make the clip"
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

# Pixel aspect: the export's pixels are square (the preset's), as ffprobe,
# mediainfo and its metadata say; the card's 625-line DV pixels (D1/DV PAL,
# 768:702) make the 4:3 picture 656 of the 720 columns wide at 480 lines
# (square pixels would give 600, the 16:15 of other readers 640).
ffprobe -v error -select_streams v:0 -show_entries stream=width,height,sample_aspect_ratio -of compact "$work/card.avi" |
  grep -Eq "width=720\|height=480\|sample_aspect_ratio=(N/A|1:1)" || fail "ffprobe: the AVI's pixels are not square"
mediainfo --Inform='Video;%PixelAspectRatio%' "$work/card.avi" | grep -qx "1.000" || fail "mediainfo: AVI pixel aspect"
exiftool -s3 -XMP-xmpDM:VideoPixelAspectRatio "$work/card.avi" | grep -qx 1 || fail "exiftool: AVI pixel aspect"
ffmpeg -hide_banner -nostdin -loglevel error -i "$work/card.avi" -frames:v 1 -y "$work/frame.png" || fail "no AVI frame"
box=$(convert "$work/frame.png" -bordercolor black -border 1 -fuzz 3% -trim -format '%w %h' info:)
read -r w h <<<"$box"
awk -v w="$w" -v h="$h" 'BEGIN { exit !(w >= 652 && w <= 660 && h >= 478) }' ||
  fail "the picture is $box of 720 x 480, not the card's 4:3 in 656 x 480"

# Timecode: queued from the command line, the export starts at the clip's
# 10:00:00:00 (at the preset's 29.97 fps drop-frame count, ten hours are
# 10;00;00;01).
"$host" --add "$video" --preset "Uncompressed AVI 720 x 480 29.97 fps" --output "$work/added/" >"$work/add.txt" 2>&1 ||
  { cat "$work/add.txt"; fail "--add of the card clip failed"; }
added=$work/added/0001AB.avi
[ "$(exiftool -s3 -XMP-xmpDM:StartTimecodeTimeValue "$added")" = "10;00;00;01" ] ||
  fail "exiftool: the AVI starts at $(exiftool -s3 -XMP-xmpDM:StartTimecodeTimeValue "$added"), not at the clip's 10 h"
exiftool -s3 -XMP-xmpDM:StartTimecodeTimeFormat "$added" | grep -q "29.97" || fail "exiftool: the AVI's timecode format"
# ffprobe reads the timecode where an export carries it in a field of its
# own: the MP3's ID3v2 private frame "XMP". It reads none in the AVI, WAV
# or stills, and mediainfo none in any export (their XMP is all the
# timecode they hold).
"$host" --add "$video" --preset "MP3 192 kbps Stereo" --output "$work/added/" >"$work/add-mp3.txt" 2>&1 ||
  { cat "$work/add-mp3.txt"; fail "--add of the card clip to MP3 failed"; }
xmp=$(ffprobe -v error -show_entries format_tags=id3v2_priv.XMP -of default=nw=1:nk=1 "$work/added/0001AB.mp3")
start=$(sed 's/\\x0a/\n/g' <<<"$xmp" | sed -n '/<xmpDM:startTimecode/,/<\/xmpDM:startTimecode>/p')
grep -q "<xmpDM:timeValue>10;00;00;01</xmpDM:timeValue>" <<<"$start" ||
  fail "ffprobe: the MP3 does not start at the clip's 10 h: $start"
grep -q "<xmpDM:timeFormat>2997DropTimecode</xmpDM:timeFormat>" <<<"$start" || fail "ffprobe: the MP3's timecode format"
echo "PASS"
