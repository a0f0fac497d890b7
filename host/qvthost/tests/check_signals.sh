#!/bin/bash
# Signals during a --queue run. SIGINT and SIGTERM stop the item being
# encoded: nothing under its name and no partial folder left, the queue
# saved with the finished item Done and the stopped one Stopped, one line on
# standard error, exit 130 / 143; the next run encodes only what is left and
# leaves the finished output as it was. A second signal ends the run at
# once, SIGHUP stops it like SIGTERM, and a standard output closed under it
# ends it too: each leaves nothing under a final name, and the next run
# removes what was left half-written and completes the queue.
# Usage: check_signals.sh QVTHOST HOME
set -u
host=$1 home=$2
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need sox sox
need ffprobe ffmpeg
need setsid util-linux

rm -rf "$home"; mkdir -p "$home/work"
export QVT_HOME=$home/qvt QVT_HEADLESS=1 LC_ALL=C TZ=UTC
unset QVT_PLUGINS_DIR QVT_APP_DIR
cd "$home/work" || fail "no work folder"
work=$PWD
sox -n -r 44100 -c 2 -b 16 a.wav synth 1 sine 440 gain -6 || fail "sox cannot make a.wav"
sox -n -r 44100 -c 2 -b 16 long.wav synth 240 sine 1000 gain -6 || fail "sox cannot make long.wav"
sox -n -r 44100 -c 2 -b 16 c.wav synth 1 sine 660 gain -6 || fail "sox cannot make c.wav"

# The queue as added (every item waiting); each case runs its own copy.
"$host" --add a.wav long.wav c.wav --preset "MP3 192 kbps Stereo" --output tmpl --save-queue tmpl.xml \
  >tmpl.out 2>&1 || { cat tmpl.out; fail "the queue could not be made"; }
statuses() { grep -o 'key="Status" type="6">[0-9]*<' "$1" | grep -o '>[0-9]*' | tr -d '>' | tr '\n' ' '; }
[ "$(statuses tmpl.xml)" = "0 0 0 " ] || fail "the saved queue is not three waiting items: $(statuses tmpl.xml)"

# Starts the case's run in the background once its queue file is made;
# returns when the long item's export has begun to write.
start() { # case [pipe]
  mkdir "$1"
  sed "s|$work/tmpl/|$work/$1/|g" tmpl.xml >"$1.xml"
  if [ "${2:-}" = pipe ]; then
    # The reader goes away once the long item writes: standard output closed.
    ( "$host" --queue "$1.xml" 2>"$1.err"; echo $? >"$1.code" ) | {
      for _ in $(seq 1 6000); do
        compgen -G "$work/$1/.qvt-partial-*/long.mp3" >/dev/null && break
        sleep 0.02
      done
      head -c 1 >/dev/null
    } &
    return 0
  else
    # A group of its own, as a terminal's job: Ctrl-C reaches every
    # process of it.
    setsid "$host" --queue "$1.xml" >"$1.out" 2>"$1.err" &
    pid=$!
  fi
  for _ in $(seq 1 6000); do
    f=$(compgen -G "$work/$1/.qvt-partial-*/long.mp3") && [ -s "$f" ] &&
      prefix=$(basename "$(dirname "$f")" | sed -E 's/^(\.qvt-partial-[0-9a-f]{8}-).*/\1/') && return 0
    sleep 0.02
  done
  fail "$1: the long item never began to write"
}
# No file under a final name that is not whole, and no partial folder
# unless allowed.
nothing_partial() { # case [partial-allowed]
  [ -e "$1/long.mp3" ] && fail "$1: the stopped item left $1/long.mp3"
  for f in "$1"/*.mp3; do
    [ -e "$f" ] || continue
    ffprobe -v error "$f" >/dev/null 2>&1 || fail "$1: $f under its final name is not whole"
  done
  if [ -z "${2:-}" ] && compgen -G "$1/.qvt-partial-*" >/dev/null; then
    fail "$1: a partial folder is left: $(ls -a "$1")"
  fi
}
# The next run: exit 0, only what was left encoded, the finished output
# untouched, every item Done, nothing partial, no renamed copy.
resume() { # case
  local before
  before=$(stat -c '%i %Y %s' "$1/a.mp3") || fail "$1: the first item was not done before the signal"
  "$host" --queue "$1.xml" >"$1.again" 2>&1 || { cat "$1.again"; fail "$1: the next run failed"; }
  grep -q "^qvthost: started $work/$1/a.mp3 " "$1.again" && fail "$1: the next run encoded the done item again"
  [ "$(stat -c '%i %Y %s' "$1/a.mp3")" = "$before" ] || fail "$1: the done item's output changed"
  [ "$(statuses "$1.xml")" = "1 1 1 " ] || fail "$1: after the next run the queue is $(statuses "$1.xml")"
  [ "$(ls -A "$1" | sort | tr '\n' ' ')" = "a.mp3 c.mp3 long.mp3 " ] || fail "$1: the folder holds $(ls -A "$1")"
  d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$1/long.mp3")
  awk -v d="$d" 'BEGIN { exit !(d > 239.9 && d < 240.2) }' || fail "$1: long.mp3 lasts $d s"
}

for row in "int|INT|130|SIGINT" "term|TERM|143|SIGTERM" "hup|HUP|129|SIGHUP"; do
  IFS='|' read -r name sig want signame <<<"$row"
  start "$name"
  # SIGINT as the terminal sends it, to the whole group; the others to the host.
  if [ "$sig" = INT ]; then kill -INT -- -"$pid"; else kill -"$sig" "$pid"; fi
  wait "$pid"; code=$?
  [ $code -eq "$want" ] || { cat "$name.out" "$name.err"; fail "$name: exited $code, not $want"; }
  [ "$(wc -l <"$name.err")" -eq 1 ] || fail "$name: standard error is not one line: $(cat "$name.err")"
  grep -qx "qvthost: stopped by $signame: the current item was stopped, the queue saved to $name.xml" \
    "$name.err" || fail "$name: standard error says $(cat "$name.err")"
  nothing_partial "$name"
  [ -e "$name/c.mp3" ] && fail "$name: the item after the stopped one was encoded"
  [ "$(statuses "$name.xml")" = "1 6 0 " ] || fail "$name: the saved queue is $(statuses "$name.xml")"
  resume "$name"
done

# A run that ended between the save of a Done item and the move of its
# file: the next run puts the file in place and encodes nothing.
guid=$(grep -o 'key="BatchItemId" type="13">[^<]*' int.xml | sed -n 3p | sed 's/.*>//')
[ -n "$guid" ] && [ -n "${prefix:-}" ] || fail "no item ID or partial folder name seen"
mkdir "int/$prefix$guid"
mv int/c.mp3 "int/$prefix$guid/c.mp3"
"$host" --queue int.xml >int.moved 2>&1 || { cat int.moved; fail "moved: the run failed"; }
grep -qx "qvthost: put in place $work/int/c.mp3, finished before the last run ended" int.moved ||
  fail "moved: the run did not say it put the file in place"
grep -q "^qvthost: started $work/" int.moved && fail "moved: the run encoded something"
[ "$(ls -A int | sort | tr '\n' ' ')" = "a.mp3 c.mp3 long.mp3 " ] || fail "moved: the folder holds $(ls -A int)"

# A second signal: the run ends at once, nothing under a final name; the
# next run removes the partial folder and completes the queue.
start twice
kill -INT "$pid"; kill -TERM "$pid"
wait "$pid"; code=$?
[ $code -eq 143 ] || [ $code -eq 130 ] || fail "twice: exited $code"
nothing_partial twice allowed
left=$(compgen -G "twice/.qvt-partial-*")
resume twice
if [ -n "$left" ]; then
  grep -q "^qvthost: removed $work/twice/.qvt-partial-" twice.again ||
    fail "twice: the next run did not say it removed the partial folder"
fi

# Standard output closed under the run: it ends without leaving anything
# half-written, and the next run completes the queue.
start pipe pipe
wait
code=$(cat pipe.code)
[ "$code" -eq 141 ] || fail "pipe: exited $code"
grep -qx "qvthost: stopped by SIGPIPE: the current item was stopped, the queue saved to pipe.xml" pipe.err ||
  fail "pipe: standard error says $(cat pipe.err)"
nothing_partial pipe
resume pipe
# Nothing is left behind: the sources and outputs are large.
cd / && rm -rf "$home"
echo "PASS"
