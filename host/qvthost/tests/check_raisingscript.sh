#!/bin/bash
# A script that queues an encode and then raises, run 50 times: the host
# reports the error and exits 1 every time. Its shut-down stops the
# post-encode services while the queued item is still being handed over, so
# a service called after it stopped shows as a crash (a signal) here.
# Usage: check_raisingscript.sh QVTHOST HOME
set -u
host=$1 home=$2
fail() { echo "FAIL: $*"; exit 1; }
command -v sox >/dev/null || fail "sox is missing: install the Debian package sox"

rm -rf "$home"; mkdir -p "$home/work"
export QVT_HOME=$home QVT_HEADLESS=1
unset QVT_PLUGINS_DIR
work=$home/work
sox -n -r 48000 -c 2 -b 16 "$work/source.wav" synth 0.5 sine 440 || fail "sox cannot make the source"
cat > "$work/raise.js" <<JS
var tc = app.getTranscodeCore();
var enc = tc.createEncoderForFormat("Windows Waveform");
print("queued " + enc.encode("$work/source.wav", "$work/output.wav"));
undefinedFunction();
JS
for run in $(seq 1 50); do
  report=$("$host" --headless --script "$work/raise.js" 2>&1); code=$?
  [ $code -eq 1 ] || { echo "$report"; fail "run $run exited $code"; }
  grep -qx "queued 0" <<<"$report" || { echo "$report"; fail "run $run queued nothing"; }
  grep -q "^qvthost: script error: $work/raise.js:4: ReferenceError" <<<"$report" ||
    { echo "$report"; fail "run $run did not report the error"; }
done
echo "50 runs, each reported the error and exited 1"
