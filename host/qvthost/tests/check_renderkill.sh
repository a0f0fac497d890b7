#!/bin/bash
# The render server killed in the middle of a render: the PSD item being
# exported fails with a reason naming its output, leaves no output, and the
# next PSD item imports and exports (the server is started again). The
# render is caught by the command the importer last wrote into its request
# block; the first PSD is large, so its render takes a good while.
# Usage: check_renderkill.sh QVTHOST HOME
set -u
host=$1 home=$2
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need convert imagemagick; need identify imagemagick; need od coreutils

rm -rf "$home"; mkdir -p "$home/work"
export QVT_HOME=$home QVT_HEADLESS=1 LC_ALL=C.UTF-8 TZ=UTC
unset QVT_PLUGINS_DIR
work=$home/work
layers() { # size output
  convert \( -size "$1" xc:red -set label bg \) \( -size 40x30 xc:lime -repage +5+5 -set label a \) "$2"
}
layers 4000x3000 "$work/large.psd" || fail "ImageMagick cannot make the large PSD"
layers 64x48 "$work/next.psd" || fail "ImageMagick cannot make the small PSD"

cat >"$work/run.js" <<JS
var tc = app.getTranscodeCore();
function run(name) {
    var enc = tc.createEncoderForFormat("Windows Bitmap");
    enc.onEncodeFinished = function (ok) { print(name + " " + ok); };
    print("queued " + name + " " + enc.encode("$work/" + name + ".psd", "$work/" + name + ".bmp"));
}
run("large");
run("next");
tc.runBatch();
JS
"$host" --headless --script "$work/run.js" >"$work/report.txt" 2>&1 &
pid=$!
# The importer's request block: its first eight bytes are the command, 5 a
# render. The server is the host's child.
killed=
for _ in $(seq 1 12000); do
  kill -0 "$pid" 2>/dev/null || break
  block=$(ls /dev/shm/31F2B1B3-3C1B-44b1-8CB3-7E4DD97B3961*"$pid" 2>/dev/null | head -1)
  if [ -n "$block" ] && [ "$(od -An -tu8 -N8 "$block" 2>/dev/null | tr -d ' ')" = 5 ]; then
    server=$(cat /proc/"$pid"/task/*/children 2>/dev/null | tr ' ' '\n' | grep -m1 .)
    [ -n "$server" ] && kill -KILL "$server" && killed=$server
    break
  fi
  sleep 0.005
done
wait "$pid"; code=$?
report=$(cat "$work/report.txt")
echo "$report"
[ -n "$killed" ] || fail "no render was seen to kill the server in"
# An item failed: the run exits 1.
[ $code -eq 1 ] || fail "the script exited $code"
grep -qx "large false" <<<"$report" || fail "the item whose render lost its server did not fail"
line=$(grep "^qvthost: failed $work/large.bmp: " <<<"$report") || fail "no reason naming the failed item"
grep -q "Unknown error" <<<"$line" && fail "the reason is unknown: $line"
[ -e "$work/large.bmp" ] && fail "the failed item left its output"
grep -qx "next true" <<<"$report" || fail "the next PSD did not export after the server died"
# Its picture is the red of the PSD's bottom layer.
red=$(identify -format '%[fx:mean.r]' "$work/next.bmp") || fail "the next PSD's still cannot be read"
awk -v r="$red" 'BEGIN { exit !(r > 0.5) }' || fail "the next PSD's still is not red ($red)"
echo "PASS"
