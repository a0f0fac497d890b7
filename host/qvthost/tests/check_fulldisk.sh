#!/bin/bash
# Failed exports leave nothing behind: each exporter writes into a process
# whose file-size limit its output passes (a full disk), through the host
# with the plug-ins loaded from disk; the item fails and no output stays.
# The same sources then encode under no limit, so the limit is what failed.
# Usage: check_fulldisk.sh QVTHOST HOME
set -u
host=$1 home=$2
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need sox sox; need convert imagemagick

rm -rf "$home"; mkdir -p "$home/work"
export QVT_HOME=$home QVT_HEADLESS=1
unset QVT_PLUGINS_DIR
work=$home/work
sox -n -r 48000 -c 2 -b 16 "$work/tone.wav" synth 6 sine 440 || fail "sox cannot make the tone"
convert -seed 3 -size 1600x1200 xc: +noise Random -depth 8 "$work/noise.tif" || fail "convert cannot make the picture"

# A script per exporter: one encode, its answer and its output printed.
encode() { # format source output
  cat > "$work/run.js" <<JS
var tc = app.getTranscodeCore();
var enc = tc.createEncoderForFormat("$1");
enc.onEncodeFinished = function (ok) { print("finished " + ok); };
print("queued " + enc.encode("$2", "$3"));
tc.runBatch();
JS
  # Past the limit a write fails instead of ending the process.
  (trap '' XFSZ; ulimit -f "$4"; "$host" --headless --script "$work/run.js" 2>&1)
}

# format | source | output extension
rows=(
  "Windows Waveform|tone.wav|wav"
  "Audio Interchange File Format|tone.wav|aif"
  "MP3|tone.wav|mp3"
  "Windows Bitmap|noise.tif|bmp"
  "Targa|noise.tif|tga"
  "JPEG|noise.tif|jpg"
  "Animated GIF|noise.tif|gif"
  "Uncompressed Microsoft AVI|noise.tif|avi"
)
for row in "${rows[@]}"; do
  IFS='|' read -r format source ext <<<"$row"
  out="$work/out-$ext.$ext"
  rm -f "$work"/out-"$ext"*
  # 48 KiB: every output here is larger.
  report=$(encode "$format" "$work/$source" "$out" 48)
  grep -qx "queued 0" <<<"$report" || fail "$format: not queued: $report"
  grep -qx "finished true" <<<"$report" && fail "$format: a full disk reported success: $report"
  left=$(ls "$work"/out-"$ext"* 2>/dev/null)
  [ -z "$left" ] || fail "$format: the failed export left $left ($(stat -c %s $left | tr '\n' ' ')bytes)"
  report=$(encode "$format" "$work/$source" "$out" unlimited)
  grep -qx "finished true" <<<"$report" || fail "$format: no success without the limit: $report"
  ls "$work"/out-"$ext"* >/dev/null 2>&1 || fail "$format: no output without the limit"
  echo "ok: $format"
done
echo "PASS"
