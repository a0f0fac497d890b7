#!/bin/bash
# The host's run choice under a virtual X server (run through
# run_under_xvfb.sh): a windowed run shows "Tollan Reelmill" while it runs
# and leaves a queue file that passes the schema; --headless opens no window;
# without a display the default job runs.
# Usage: check_window.sh QVTHOST HOME SCHEMA
set -u
host=$1 home=$2 schema=$3
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need xwininfo x11-utils; need xmllint libxml2-utils
[ -n "${DISPLAY:-}" ] || fail "no display: run this through run_under_xvfb.sh"

fresh() {
  rm -rf "$home"; mkdir -p "$home/plugins"
  export QVT_HOME=$home QVT_PREFS_DIR=$home/prefs QVT_PLUGINS_DIR=$home/plugins
  unset QVT_HEADLESS QVT_UI QVT_USER_PLUGINS_DIR QVT_REGISTRY_DIR QVT_USER_DOCS_DIR QVT_APP_DIR
}
titled() { xwininfo -root -tree 2>/dev/null | grep -c '"Tollan Reelmill"'; }

# Runs the host in the background; while it runs, `seen` says whether the
# window was listed at any look.
watch() {
  "$host" "$@" >"$home/out.txt" 2>&1 &
  local pid=$!
  seen=0
  while kill -0 $pid 2>/dev/null; do
    [ "$(titled)" -gt 0 ] && seen=1
  done
  wait $pid; code=$?
  out=$(cat "$home/out.txt")
}

# The windowed run, ended by its pump time.
fresh
watch --pump-for 3000
[ $code -eq 0 ] || fail "qvthost --pump-for 3000 exited $code: $out"
[ $seen -eq 1 ] || fail "no window titled \"Tollan Reelmill\" was listed while it ran: $out"
grep -q "qvthost: queue window shown" <<<"$out" || fail "no queue window: $out"
grep -q "qvthost: UI loop ran for 3000 ms" <<<"$out" || fail "the pump time did not end the run: $out"
queue=$(sed -n 's/^qvthost: queue \(.*\) restored (.*$/\1/p' <<<"$out")
[ -n "$queue" ] || fail "no queue file reported: $out"
grep -q "Batch Save Location" "$home/prefs/QVTPrefs.xml" || fail "\"Batch Save Location\" is not stored"
[ "$(basename "$queue")" = "Queue.xml" ] && [ -f "$queue" ] || fail "no queue file at $queue"
xmllint --noout --relaxng "$schema" "$queue" 2>&1 || fail "$queue does not pass the schema"

# --queue FILE in the windowed run: FILE restored and kept as the saved queue.
cp "$queue" "$home/mine.xml"
watch --gui --queue "$home/mine.xml" --pump-for 300
[ $code -eq 0 ] || fail "qvthost --gui --queue exited $code: $out"
grep -q "qvthost: queue $home/mine.xml restored (0 groups)" <<<"$out" || fail "mine.xml was not restored: $out"
grep -q ">$home/mine.xml<" "$home/prefs/QVTPrefs.xml" || fail "\"Batch Save Location\" is not mine.xml"
xmllint --noout --relaxng "$schema" "$home/mine.xml" 2>&1 || fail "mine.xml does not pass the schema"

# Headless under the same display: the default job, no window.
fresh
watch --headless --pump-for 200
[ $code -eq 0 ] || fail "qvthost --headless exited $code: $out"
[ $seen -eq 0 ] || fail "qvthost --headless showed a window: $out"
grep -q "qvthost: job folder" <<<"$out" || fail "qvthost --headless ran no default job: $out"
grep -q "queue window" <<<"$out" && fail "qvthost --headless made the queue window: $out"

# No display: the headless run with one line saying why.
fresh
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$host" 2>&1); code=$?
[ $code -eq 0 ] || fail "qvthost without a display exited $code: $out"
grep -q "^qvthost: no display: running the headless UI model$" <<<"$out" || fail "no line saying why: $out"
grep -q "qvthost: job folder" <<<"$out" || fail "no default job without a display: $out"
grep -q "qvthost: shut down cleanly" <<<"$out" || fail "not shut down cleanly: $out"
echo "PASS"
