#!/bin/bash
# qvthost --script end to end: a script that queues a WAV to the WAV
# exporter and prints from its finished handler, a second script that
# compares source and output, and a script that raises.
# Usage: check_script.sh QVTHOST HOME
set -u
host=$1 home=$2
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need sox sox

rm -rf "$home"; mkdir -p "$home/work"
export QVT_HOME=$home QVT_HEADLESS=1
unset QVT_PLUGINS_DIR
work=$home/work
# The source at the output settings of the WAV exporter's own preset.
sox -n -r 48000 -c 2 -b 16 "$work/source.wav" synth 1.5 sine 440 || fail "sox cannot make the source"

cat > "$work/encode.js" <<JS
var tc = app.getTranscodeCore();
var enc = tc.createEncoderForFormat("Windows Waveform");
var progress = 0;
enc.onEncodeProgress = function (p) { progress = p; };
enc.onEncodeFinished = function (ok) {
    print(ok);
    print(enc.outputFiles[0]);
    print("progress " + progress);
};
print("queued " + enc.encode("$work/source.wav", "$work/output.wav"));
tc.runBatch();
JS
report=$("$host" --headless --script "$work/encode.js" 2>&1); code=$?
echo "$report"
[ $code -eq 0 ] || fail "the encode script exited $code"
grep -qx "queued 0" <<<"$report" || fail "encode did not answer 0"
grep -qx "true" <<<"$report" || fail "onEncodeFinished did not print true"
grep -qx "$work/output.wav" <<<"$report" || fail "the output path was not printed"
grep -qx "progress 1" <<<"$report" || fail "the last progress was not 1"
[ -f "$work/output.wav" ] || fail "no output"
length=$(sox --i -D "$work/output.wav") || fail "sox cannot read the output"
# Within one output block (the exporter writes in blocks of at most a second).
awk -v l="$length" 'BEGIN { d = l - 1.5; if (d < 0) d = -d; exit !(d < 0.05) }' ||
  fail "output length $length s against 1.5 s"

cat > "$work/compare.js" <<JS
var tc = app.getTranscodeCore();
var cmp = tc.createMediaComparator("$work/source.wav", "$work/output.wav");
print("pending " + cmp.isMediaPending());
print("audio " + cmp.compareAudio());
JS
report=$("$host" --headless --script "$work/compare.js" 2>&1); code=$?
echo "$report"
[ $code -eq 0 ] || fail "the compare script exited $code"
grep -qx "pending false" <<<"$report" || fail "media still pending"
grep -qx "audio true" <<<"$report" || fail "compareAudio did not print true"

printf 'var tc = app.getTranscodeCore();\nprint("before");\nundefinedFunction();\nprint("after");\n' >"$work/raise.js"
report=$("$host" --headless --script "$work/raise.js" 2>&1); code=$?
echo "$report"
[ $code -eq 1 ] || fail "a raising script exited $code"
grep -qx "before" <<<"$report" || fail "the script did not run"
grep -q "^qvthost: script error: $work/raise.js:3: ReferenceError" <<<"$report" || fail "no file and line"
grep -qx "after" <<<"$report" && fail "the script went on after its error"

# An error raised in the script's own finished handler ends the run with
# its message, in the report and the error log.
cat > "$work/handler.js" <<JS
var tc = app.getTranscodeCore();
var enc = tc.createEncoderForFormat("Windows Waveform");
enc.onEncodeFinished = function (ok) {
    print("finished " + ok);
    throw new Error("the handler failed on purpose");
};
enc.encode("$work/source.wav", "$work/handler.wav");
tc.runBatch();
JS
report=$("$host" --headless --script "$work/handler.js" 2>&1); code=$?
echo "$report"
[ $code -eq 1 ] || fail "a raising handler exited $code"
grep -qx "finished true" <<<"$report" || fail "the handler did not run"
grep -q "^qvthost: script error in onEncodeFinished: .*: Error: the handler failed on purpose" <<<"$report" ||
  fail "no handler error line"
errors=$(iconv -f UTF-16LE -t UTF-8 "$home/Preferences/QVTEncodingErrorLog.txt")
grep -q "Script error in onEncodeFinished: .*the handler failed on purpose" <<<"$errors" ||
  fail "the error log does not name the handler error: $errors"
echo "PASS"
