#!/bin/bash
# qvthost --queue with queue files the reader refuses and a path that does
# not exist: each run exits non-zero, names the file and the reason, and
# leaves the file byte for byte as it was (a missing file is not created).
# Usage: check_damagedqueue.sh QVTHOST HOME
set -u
host=$1 home=$2
fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$home"; mkdir -p "$home/work"
export QVT_HOME=$home QVT_HEADLESS=1
unset QVT_PLUGINS_DIR
work=$home/work
# A real queue file to damage: the default job's.
report=$("$host" --headless 2>&1) || fail "the default job failed: $report"
good="$home/Documents/QVT Jobs/Job 1/queue.xml"
[ -s "$good" ] || fail "the default job wrote no queue file"
size=$(stat -c %s "$good")

# name | how the file is made | the reason the report gives
make_case() {
  local name=$1 file=$work/$1.xml
  case $name in
    truncated) head -c $((size / 2)) "$good" >"$file" ;;
    wrongroot) sed 's/PropertyTree/QueueTree/g' "$good" >"$file" ;;
    empty) : >"$file" ;;
    notxml) printf 'tone.wav -> Windows Waveform\nbars.tif -> JPEG\n' >"$file" ;;
    otherkind) printf '<?xml version="1.0" encoding="UTF-8"?>\n<PropertyTree formatVersion="1"/>\n' >"$file" ;;
    missing) ;;
  esac
  echo "$file"
}
cases="truncated:not well-formed XML, or truncated
wrongroot:XML, but not a property file of this system
empty:not well-formed XML, or truncated
notxml:not well-formed XML, or truncated
otherkind:not a queue file of this version
missing:no such file"

while IFS=: read -r name reason; do
  file=$(make_case "$name")
  before=$( [ -e "$file" ] && md5sum <"$file" || echo absent)
  out=$("$host" --headless --queue "$file" 2>&1); code=$?
  [ $code -ne 0 ] || fail "$name: exited 0: $out"
  # A missing file is found before anything starts (exit 2); a file the
  # reader refuses once the libraries are up (exit 1).
  if [ "$name" = missing ]; then
    [ $code -eq 2 ] && [ "$out" = "qvthost: --queue: no such file: $file" ] || fail "missing: exit $code: $out"
  else
    [ $code -eq 1 ] || fail "$name: exited $code"
    grep -qF "qvthost: the queue file $file cannot be restored: $reason" <<<"$out" ||
      fail "$name: no line naming the file and \"$reason\": $out"
  fi
  grep -q "qvthost: restored \|qvthost: queue ran" <<<"$out" && fail "$name: the queue was restored or run: $out"
  after=$( [ -e "$file" ] && md5sum <"$file" || echo absent)
  [ "$before" = "$after" ] || fail "$name: the file changed ($before -> $after)"
  echo "$name: refused, file unchanged"
done <<<"$cases"

# The good file still restores.
out=$("$host" --headless --queue "$good" 2>&1) || fail "the good queue: $out"
grep -qF "qvthost: restored $good" <<<"$out" || fail "the good queue was not restored: $out"
echo "damaged queue files checked"
