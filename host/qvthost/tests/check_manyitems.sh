#!/bin/bash
# A queue of many one-second WAVs under ulimit -n 256: every item Done, and
# the descriptors and the peak resident size, sampled every second, stay flat
# (within 10 %) from the 100th item to the last.
# Usage: check_manyitems.sh QVTHOST HOME [ITEMS]
set -u
host=$1 home=$2 items=${3:-4000}
fail() { echo "FAIL: $*"; exit 1; }
command -v sox >/dev/null || fail "sox is missing: install the Debian package sox"

rm -rf "$home"; mkdir -p "$home/src" "$home/out"
export QVT_HOME=$home/qvt QVT_HEADLESS=1 LC_ALL=C TZ=UTC
unset QVT_PLUGINS_DIR QVT_APP_DIR QVT_PREFS_DIR
cd "$home" || fail "no home folder"
sox -n -r 48000 -c 2 -b 16 src/w0.wav synth 1 sine 440 gain -3 || fail "sox cannot make the tone"
for ((i = 1; i < items; i++)); do ln src/w0.wav "src/w$i.wav"; done

(ulimit -n 256; exec "$host" --add src/*.wav --preset "WAV 48 kHz 16-bit Mono" --output out >out.txt 2>err.txt) &
pid=$!
# Once a second: items ended, descriptors, peak resident size (kB).
: >samples.txt
while kill -0 $pid 2>/dev/null; do
  fds=$(ls /proc/$pid/fd 2>/dev/null | wc -l)
  hwm=$(awk '/^VmHWM:/ {print $2}' /proc/$pid/status 2>/dev/null)
  [ -n "$hwm" ] && echo "$(grep -c '^qvthost: ended ' out.txt) $fds $hwm" >>samples.txt
  sleep 1
done
wait $pid; code=$?
[ $code -eq 0 ] || { tail -20 out.txt; cat err.txt; fail "the queue of $items items exited $code"; }
done=$(grep -c '^qvthost: ended .*: Done' out.txt)
[ "$done" -eq "$items" ] || fail "$done of $items items Done"
[ "$(ls out | wc -l)" -eq "$items" ] || fail "$(ls out | wc -l) outputs for $items items"
[ "$(sox --i -s "out/w$((items - 1)).wav")" = 48000 ] || fail "the last output is not one second at 48 kHz"
# Flat: from the 100th item on, the last third of the samples against the
# first third: the peak resident size (which only grows) within 10 %, and
# the descriptors' median within 10 % (an item's own few files come and go
# within a sample's second, so a single sample's count jitters by them).
awk -v items="$items" '
  function median(a, from, to,   n, i, j, t, v) {
    n = 0
    for (i = from; i <= to; i++) v[++n] = a[i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  $1 >= 100 && $1 < items { n++; fd[n] = $2; rss[n] = $3 }
  END {
    third = int(n / 3)
    if (third < 2) { print "FAIL: only " n " samples from the 100th item on"; exit 1 }
    fd1 = median(fd, 1, third); fd3 = median(fd, n - third + 1, n)
    for (i = 1; i <= n; i++) {
      if (i <= third && rss[i] > rss1) rss1 = rss[i]
      if (i > n - third && rss[i] > rss3) rss3 = rss[i]
      if (fd[i] > fdmax) fdmax = fd[i]
    }
    printf "samples %d: descriptors %s then %s (at most %d), peak resident %d then %d kB\n", n, fd1, fd3, fdmax, rss1, rss3
    if (fd3 > fd1 * 1.1) { print "FAIL: the descriptors grew over 10 %"; exit 1 }
    if (rss3 > rss1 * 1.1) { print "FAIL: the peak resident size grew over 10 %"; exit 1 }
  }' samples.txt || { cat samples.txt; exit 1; }
rm -rf "$home"
echo "manyitems: passed"
