#!/bin/bash
# Failed script encodes say why, naming the file: a full disk (a file-size
# limit) against a refused output folder, each in the report and the error
# log; a source the queue refuses gets its reason in the error log.
# Usage: check_failurereasons.sh QVTHOST HOME
set -u
host=$1 home=$2
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need sox sox; need iconv libc-bin

rm -rf "$home"; mkdir -p "$home/work/out" "$home/work/locked"
export QVT_HOME=$home QVT_HEADLESS=1 LC_ALL=C.UTF-8 TZ=UTC
unset QVT_PLUGINS_DIR
work=$home/work
# 3 s of 48 kHz stereo 16-bit: 576 kB, far over the limit below.
sox -n -r 48000 -c 2 -b 16 "$work/source.wav" synth 3 sine 440 vol 0.5 || fail "sox cannot make the source"
errorlog() { iconv -f UTF-16LE -t UTF-8 "$home/Preferences/QVTEncodingErrorLog.txt" 2>/dev/null | tr -d '\r'; }

script() { # output path
  cat <<JS
var tc = app.getTranscodeCore();
var enc = tc.createEncoderForFormat("Windows Waveform");
enc.onEncodeFinished = function (ok) { print("finished " + ok); };
print("queued " + enc.encode("$work/source.wav", "$1"));
tc.runBatch();
JS
}

# A full disk: the writer's generic failure becomes out-of-disk-space. The
# signal of the file-size limit is ignored so that the write fails instead.
script "$work/out/full.wav" >"$work/full.js"
report=$(ulimit -f 256; trap '' XFSZ; "$host" --headless --script "$work/full.js" 2>&1)
echo "$report"
grep -qx "queued 0" <<<"$report" || fail "full: not queued"
grep -qx "finished false" <<<"$report" || fail "full: the encode did not fail"
grep -q "^qvthost: failed $work/out/full.wav: Error compiling movie\. Disk Full\. Output file: $work/out/full.wav$" \
  <<<"$report" || fail "full: no out-of-disk-space line naming the file"
grep -q "permission" <<<"$report" && fail "full: a full disk reported as a permission refusal"
errorlog | grep -q "^Output file: $work/out/full.wav" || fail "full: the error log does not name the file"

# A folder the user may not write to: permission refused, naming the file
# (run as an unprivileged user when run as root, so that the mode counts).
# That user may not reach the tree (a clone under /root): then this part runs
# from a copy of the build's programs, in a folder of its own that it can read.
. "$(dirname "$0")/unprivileged.sh"
unprivileged_host "$host" "$home"
rhost=$user_host rhome=$user_home
rwork=$rhome/work
mkdir -p "$rwork/locked"; cp "$work/source.wav" "$rwork/source.wav" 2>/dev/null || true
chmod -R a+rwX "$rhome"; chmod 0555 "$rwork/locked"; chmod a+rx "$(dirname "$rhome")"
script "$rwork/locked/refused.wav" | sed "s|$work/source.wav|$rwork/source.wav|" >"$rwork/refused.js"
report=$(QVT_HOME=$rhome "${as_user[@]}" "$rhost" --headless --script "$rwork/refused.js" 2>&1)
echo "$report"
grep -qx "finished false" <<<"$report" || fail "refused: the encode did not fail"
grep -q "^qvthost: failed $rwork/locked/refused.wav: .*You do not have permission to create or delete the output file\..* $rwork/locked/refused.wav$" \
  <<<"$report" || fail "refused: no permission line naming the file"
grep -q "Disk Full" <<<"$report" && fail "refused: reported as a full disk"
[ -e "$rwork/locked/refused.wav" ] && fail "refused: a file was made"
chmod u+w "$rwork/locked"

# A source the queue refuses: the script gets the code, the error log the
# reason with the file.
printf 'not a sound\n' >"$work/text.mp4"
cat >"$work/refusedsource.js" <<JS
var tc = app.getTranscodeCore();
var enc = tc.createEncoderForFormat("Windows Waveform");
print("missing " + enc.encode("$work/nothere.wav", "$work/out/a.wav"));
print("text " + enc.encode("$work/text.mp4", "$work/out/b.wav"));
JS
chmod -R a+rwX "$home"
report=$("$host" --headless --script "$work/refusedsource.js" 2>&1)
echo "$report"
grep -q "^missing -" <<<"$report" && grep -q "^text -" <<<"$report" || fail "refused sources were queued"
log=$(errorlog)
grep -q "Encoding Failed: Could not read from the source\. Please check if it has moved or been deleted\. ($work/nothere.wav)" \
  <<<"$log" || fail "no reason for the missing source: $log"
grep "Encoding Failed: .*($work/text.mp4)" <<<"$log" | grep -q "moved or been deleted" &&
  fail "the text file is reported as missing"
grep -q "Encoding Failed: .*($work/text.mp4)" <<<"$log" || fail "no reason for the text file: $log"
echo "PASS"
