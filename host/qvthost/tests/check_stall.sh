#!/bin/bash
# An item that makes no progress for the stall time fails with that reason,
# and the queue goes on. The test exporter holds its export after the first
# chunk while a file exists; under a stall time of 3 s set in the
# preferences the host stops the held item and says so; once the hold is
# let go the item ends Failed naming the stall, nothing is left of it, and
# the next item is encoded.
# Usage: check_stall.sh QVTHOST HOME WAVIN FAKEEXPORTER
set -u
host=$1 home=$2 wavin=$3 fake=$4
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need sox sox

rm -rf "$home"; mkdir -p "$home/work" "$home/qvt/Preferences" "$home/plugins"
export QVT_HOME=$home/qvt QVT_HEADLESS=1 LC_ALL=C TZ=UTC
unset QVT_PLUGINS_DIR QVT_APP_DIR
cp "$wavin" "$fake" "$home/plugins/"
work=$home/work
cd "$work" || fail "no work folder"
sox -n -r 44100 -c 1 -b 16 tone.wav synth 1 sine 1000 gain -6 || fail "sox cannot make tone.wav"
sox -n -r 44100 -c 1 -b 16 voice.wav synth 1 sine 440 gain -6 || fail "sox cannot make voice.wav"
cat >"$home/qvt/Preferences/QVTPrefs.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PropList version="1">
  <Section key="QVT">
    <Long key="QueueStallSeconds">3</Long>
  </Section>
</PropList>
XML

touch hold
FAKEEXPORTER_HOLD=$work/hold "$host" --plugins "$home/plugins" --add tone.wav voice.wav --output out \
  >report.txt 2>errors.txt &
pid=$!
for _ in $(seq 1 6000); do
  [ -e hold.waiting ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.01
done
[ -e hold.waiting ] || { rm -f hold; cat report.txt errors.txt; fail "the export was never held"; }
said=
for _ in $(seq 1 3000); do
  grep -q "^qvthost: $work/out/tone made no progress for 3 s; it is stopped$" report.txt && said=1 && break
  sleep 0.02
done
rm -f hold
[ -n "$said" ] || { kill $pid; cat report.txt; fail "the host did not see the stall"; }
wait $pid; code=$?
[ $code -eq 1 ] || { cat report.txt errors.txt; fail "the run exited $code, not 1"; }
why="The export made no progress for 3 seconds (the preference QueueStallSeconds)."
grep -q "^qvthost: ended $work/out/tone: Failed after [0-9.]* s: ${why//./\\.}$" report.txt ||
  { cat report.txt; fail "the stalled item did not end Failed with its reason"; }
grep -q "^qvthost: ended $work/out/tone: Stopped" report.txt && fail "the stalled item was reported Stopped"
[ "$(cat errors.txt)" = "qvthost: failed: $work/out/tone: $why" ] || fail "standard error says: $(cat errors.txt)"
[ -e out/tone ] && fail "the stalled item left its output"
compgen -G "out/.qvt-partial-*" >/dev/null && fail "the stalled item left its partial folder"
grep -q "^qvthost: ended $work/out/voice: Done" report.txt || { cat report.txt; fail "the next item was not encoded"; }
[ -s out/voice ] || fail "the next item left no output"
cd / && rm -rf "$home"
echo "PASS"
