#!/bin/bash
# Scripts that never return to the host: an endless loop at the top level
# (under the default limit and a chosen one), one that polls the host and
# one in an event handler are stopped with their file and line, and the
# host exits 1; the queue a script starts does not count against the limit.
# Usage: check_scriptlimit.sh QVTHOST HOME
set -u
host=$1 home=$2
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need sox sox

rm -rf "$home"; mkdir -p "$home/work"
export QVT_HOME=$home/qvt LC_ALL=C TZ=UTC
unset QVT_HEADLESS QVT_UI QVT_PLUGINS_DIR QVT_APP_DIR DISPLAY WAYLAND_DISPLAY
work=$home/work
cd "$work" || fail "no work folder"
sox -n -r 48000 -c 2 -b 16 tone.wav synth 1 sine 440 gain -3 || fail "sox cannot make the source"
sox -n -r 44100 -c 1 -b 16 long.wav synth 300 sine 440 gain -3 || fail "sox cannot make the long source"

# Runs the host on a script; its exit code in $code, its streams in out.txt
# and err.txt.
run() { "$host" --quiet "$@" >out.txt 2>err.txt; code=$?; }
expect() {
  [ $code -eq "$1" ] || { cat out.txt err.txt; fail "$2: exited $code, not $1"; }
  [ "$(cat out.txt)" = "$3" ] || fail "$2: standard output is '$(cat out.txt)', not '$3'"
  [ "$(cat err.txt)" = "$4" ] || fail "$2: standard error is '$(cat err.txt)', not '$4'"
  echo "ok: $2"
}

# (No "while (true)": the engine sometimes counts its first instruction to
# the line before.)
printf 'print("before");\nvar n = 0;\nfor (;;) { n++; }\nprint("after");\n' >top.js
run --script top.js --script-time-limit 1
expect 1 "a loop at the top level" "before" \
  "qvthost: script stopped: top.js:3: The script ran for more than 1 s without returning to the host. (--script-time-limit)"

# A loop that catches whatever is thrown at it and calls the engine's own
# functions on every turn is stopped all the same.
cat >stubborn.js <<'JS'
var s = "";
for (;;) { try { s = String(Math.max(1, s.length)); } catch (e) {} }
JS
run --script stubborn.js --script-time-limit 1
expect 1 "a loop that catches" "" \
  "qvthost: script stopped: stubborn.js:2: The script ran for more than 1 s without returning to the host. (--script-time-limit)"

# A loop that keeps calling the host (polling, say) has not returned to it
# either, and catching what the call then raises does not hold it.
cat >poll.js <<'JS'
var tc = null;
for (;;) { try { tc = app.getTranscodeCore(); } catch (e) {} }
JS
run --script poll.js --script-time-limit 1
expect 1 "a loop that polls the host" "" \
  "qvthost: script stopped: poll.js:2: The script ran for more than 1 s without returning to the host. (--script-time-limit)"

# In a handler: the encode is done, its finished handler never returns.
cat >handler.js <<JS
var tc = app.getTranscodeCore();
var enc = tc.createEncoderForFormat("Windows Waveform");
enc.onEncodeFinished = function (ok) {
    print("finished " + ok);
    for (var i = 0; ; i++) {}
};
enc.encode("$work/tone.wav", "$work/handled.wav");
tc.runBatch();
JS
run --script handler.js --script-time-limit 1
expect 1 "a loop in a handler" "finished true" \
  "qvthost: script stopped in onEncodeFinished: handler.js:5: The script ran for more than 1 s without returning to the host. (--script-time-limit)"
[ "$(sox --i -D handled.wav)" = "1.000000" ] || fail "the handler's encode is not whole"

# The queue the script starts runs as long as it takes (seconds here), far
# past the limit: it runs once the script has returned.
cat >queue.js <<JS
var tc = app.getTranscodeCore();
var enc = tc.createEncoderForFormat("MP3");
enc.loadPreset("MP3 128 kbps Stereo");
enc.onEncodeFinished = function (ok) { print("finished " + ok); };
enc.encode("$work/long.wav", "$work/long.mp3");
tc.runBatch();
JS
run --script queue.js --script-time-limit 0.5
expect 0 "a long queue under a short limit" "finished true" ""

# The default limit, 30 s of script time.
printf 'for (;;) {}\n' >default.js
run --script default.js
expect 1 "the default limit" "" \
  "qvthost: script stopped: default.js:1: The script ran for more than 30 s without returning to the host. (--script-time-limit)"
echo "PASS"
