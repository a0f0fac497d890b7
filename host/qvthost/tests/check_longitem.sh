#!/bin/bash
# A queue item that takes longer than ten minutes of the host's clock is
# Done, whole: the host runs under libfaketime with its clock sped up, so a
# few seconds of encoding are more than ten minutes to the host.
# Usage: check_longitem.sh QVTHOST HOME
set -u
host=$1 home=$2
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need sox sox
need ffprobe ffmpeg
faketime=
for f in /usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1 /usr/lib/*/faketime/libfaketimeMT.so.1; do
  [ -e "$f" ] && faketime=$f && break
done
[ -n "$faketime" ] || fail "libfaketime is missing: install the Debian package libfaketime"

rm -rf "$home"; mkdir -p "$home/work"
export QVT_HOME=$home/qvt QVT_HEADLESS=1 LC_ALL=C TZ=UTC
unset QVT_PLUGINS_DIR QVT_APP_DIR
cd "$home/work" || fail "no work folder"
sox -n -r 44100 -c 2 -b 16 long.wav synth 900 sine 1000 gain -6 || fail "sox cannot make long.wav"
"$host" --add long.wav --preset "MP3 192 kbps Stereo" --output out --save-queue q.xml >make.out 2>&1 ||
  { cat make.out; fail "the queue could not be made"; }
rm -rf out; mkdir out

# The host's clock at 200 times its speed, from the start on.
# (A sanitizer build's runtime need not come first with the clock preloaded.)
LD_PRELOAD=$faketime FAKETIME="+0 x200" FAKETIME_NO_CACHE=1 \
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
  "$host" --queue q.xml >run.out 2>run.err; code=$?
[ $code -eq 0 ] || { tail -20 run.out; cat run.err; fail "the run exited $code"; }
line=$(grep "^qvthost: ended $PWD/out/long.mp3: Done after " run.out) || { tail -20 run.out; fail "the item is not Done"; }
took=$(sed 's/.* after \([0-9.]*\) s.*/\1/' <<<"$line")
awk -v t="$took" 'BEGIN { exit !(t > 600) }' || fail "the item took $took s of the host's clock, not over ten minutes"
grep -q "did not finish" run.out && fail "the run says the queue did not finish"
d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 out/long.mp3) || fail "ffprobe cannot read the output"
awk -v d="$d" 'BEGIN { exit !(d > 899.9 && d < 900.2) }' || fail "long.mp3 lasts $d s"
ffmpeg -v error -i out/long.mp3 -f null - 2>decode.err && [ ! -s decode.err ] || fail "the output does not decode whole: $(head -3 decode.err)"
grep -q 'key="Status" type="6">1<' q.xml || fail "the queue file does not hold the item as Done"
# Nothing is left behind: the sources and outputs are large.
cd / && rm -rf "$home"
echo "PASS (the item took $took s of the host's clock)"
