#!/bin/bash
# One host per settings folder: a second qvthost started while the first
# runs is refused with a message naming the folder and the first host's
# process. The first host's start removes the save temporaries that ended
# processes left in its folders and keeps those of running ones.
# Usage: check_secondhost.sh QVTHOST HOME
set -u
host=$1 home=$2
fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$home"; mkdir -p "$home/prefs" "$home/Registry"
export QVT_HOME=$home QVT_PREFS_DIR=$home/prefs QVT_HEADLESS=1
unset QVT_PLUGINS_DIR
# No process has an id this large (above the kernel's limit).
echo left > "$home/prefs/.QVTPrefs.xml.save-999999999-00ff00ff00ff00ff"
echo left > "$home/Registry/.user.keys.save-999999999-00ff00ff00ff00ff"
echo live > "$home/prefs/.QVTPrefs.xml.save-$$-00ff00ff00ff00ff"
# An ended host's lock file with a longer id than any process has: the new
# holder's id replaces it whole.
echo 123456789012345 > "$home/prefs/.qvthost.lock"

"$host" --headless --pump-for 60000 > "$home/first.log" 2>&1 &
first=$!
trap 'kill $first 2>/dev/null' EXIT
for _ in $(seq 1 600); do
  [ "$(cat "$home/prefs/.qvthost.lock" 2>/dev/null)" = "$first" ] && break
  sleep 0.1
done
[ "$(cat "$home/prefs/.qvthost.lock" 2>/dev/null)" = "$first" ] || fail "the first host took no lock: $(cat "$home/first.log")"

report=$("$host" --headless 2>&1); code=$?
echo "$report"
[ $code -ne 0 ] || fail "the second host started"
grep -q "another qvthost (process $first) is running on the settings folder $home/prefs" <<<"$report" ||
  fail "the message does not name the folder and the running host"

[ ! -e "$home/prefs/.QVTPrefs.xml.save-999999999-00ff00ff00ff00ff" ] || fail "a stale preferences temporary stayed"
[ ! -e "$home/Registry/.user.keys.save-999999999-00ff00ff00ff00ff" ] || fail "a stale key store temporary stayed"
[ -e "$home/prefs/.QVTPrefs.xml.save-$$-00ff00ff00ff00ff" ] || fail "a running process's temporary was removed"

kill $first; wait $first 2>/dev/null
trap - EXIT
# Once the first host has ended, a host starts on the folder again.
"$host" --headless > "$home/third.log" 2>&1 || fail "a host after the first did not run: $(cat "$home/third.log")"
echo PASS
