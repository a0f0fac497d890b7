#!/bin/bash
# kill -9 at random times into a five-item --queue run, 50 rounds, each
# followed by a plain restart to the end. Never a file under a final name
# that sox cannot read, never an item encoded twice (a finished output
# stays as the killed run left it and the restart does not start it), never
# a renamed copy; every output is the one a whole run makes, and that one
# matches its source's length and ffmpeg's own conversion (SNR).
# Usage: check_killqueue.sh QVTHOST HOME [ROUNDS]
set -u
host=$1 home=$2 rounds=${3:-50}
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need sox sox
need ffmpeg ffmpeg
need python3 python3

rm -rf "$home"; mkdir -p "$home/work"
export QVT_HEADLESS=1 LC_ALL=C TZ=UTC
unset QVT_PLUGINS_DIR QVT_APP_DIR
cd "$home/work" || fail "no work folder"
work=$PWD
names="s1 s2 s3 s4 s5"
freq=(0 300 500 700 900 1100)
i=1
for n in $names; do
  sox -n -r 44100 -c 1 -b 16 "$n.wav" synth $((20 + i)) sine "${freq[$i]}" gain -6 || fail "sox cannot make $n.wav"
  i=$((i + 1))
done

# The whole run: the reference outputs and the queue every round copies.
QVT_HOME=$home/qvt-ref "$host" --add s1.wav s2.wav s3.wav s4.wav s5.wav --preset "WAV 48 kHz 16-bit Stereo" \
  --output ref --save-queue ref.xml >ref.out 2>&1 &
pid=$!
for _ in $(seq 1 12000); do
  compgen -G "ref/.qvt-partial-*" >/dev/null && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.005
done
t0=$(date +%s.%N)
wait $pid || { cat ref.out; fail "the whole run failed"; }
t1=$(date +%s.%N)
# Each reference against its source: its length, and ffmpeg's own
# conversion of the source to the same rate and channels (the mono
# channel on both, as the preset makes it; SNR).
snr() { # a.wav b.wav: SNR of a against b, in dB
  python3 - "$1" "$2" <<'PY'
import math, struct, sys, wave
def read(p):
    w = wave.open(p, "rb")
    n = w.getnframes() * w.getnchannels()
    return struct.unpack("<%dh" % n, w.readframes(w.getnframes()))
a, b = read(sys.argv[1]), read(sys.argv[2])
n = min(len(a), len(b))
s = sum(x * x for x in b[:n]) or 1
e = sum((x - y) ** 2 for x, y in zip(a[:n], b[:n])) or 1
print("%.1f" % (10 * math.log10(s / e)))
PY
}
i=1
for n in $names; do
  [ "$(sox --i -r ref/$n.wav) $(sox --i -c ref/$n.wav)" = "48000 2" ] || fail "ref/$n.wav is not 48 kHz stereo"
  d=$(sox --i -D "ref/$n.wav")
  awk -v d="$d" -v w=$((20 + i)) 'BEGIN { exit !(d > w - 0.01 && d < w + 0.01) }' || fail "ref/$n.wav lasts $d s"
  ffmpeg -v error -y -i "$n.wav" -af "pan=stereo|c0=c0|c1=c0" -ar 48000 -c:a pcm_s16le "ff-$n.wav" || fail "ffmpeg cannot convert $n.wav"
  got=$(snr "ref/$n.wav" "ff-$n.wav")
  awk -v s="$got" 'BEGIN { exit !(s >= 40) }' || fail "ref/$n.wav against ffmpeg's conversion: SNR $got dB"
  i=$((i + 1))
done
# How long the run goes on from its first partial folder.
span=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) }')

statuses() { grep -o 'key="Status" type="6">[0-9]*<' "$1" | grep -o '>[0-9]*' | tr -d '>' | tr '\n' ' '; }
[ "$(statuses ref.xml)" = "0 0 0 0 0 " ] || fail "the saved queue is not five waiting items"

# The sound of a file (its metadata holds dates and IDs of its own run).
sound() { sox "$1" -t raw - 2>/dev/null | md5sum; }
for n in $names; do
  eval "ref_$n=\$(sound ref/$n.wav)"
done
same() { # file name
  local want="ref_$2"
  [ "$(sound "$1")" = "${!want}" ]
}

round() { # n
  local r=$1 dir=$work/r$1 pid f code before=
  export QVT_HOME=$home/qvt-$1
  mkdir -p "$dir"
  sed "s|$work/ref/|$dir/out/|g" ref.xml >"$dir/q.xml"
  mkdir "$dir/out"
  "$host" --queue "$dir/q.xml" >"$dir/first.out" 2>&1 &
  pid=$!
  # From the first write on, a random point of the run's length.
  for _ in $(seq 1 6000); do
    compgen -G "$dir/out/.qvt-partial-*" >/dev/null && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.005
  done
  sleep "$(awk -v s="$span" -v r="$RANDOM" 'BEGIN { printf "%.3f", s * r / 32768 }')"
  kill -KILL $pid 2>/dev/null
  wait $pid 2>/dev/null
  # What the killed run left under final names is whole, and stays.
  for f in "$dir"/out/*; do
    [ -e "$f" ] || continue
    sox --i "$f" >/dev/null 2>&1 || { echo "round $r: $f under its final name is not whole"; return 1; }
    same "$f" "$(basename "$f" .wav)" || { echo "round $r: $f differs from the whole run's"; return 1; }
    before+="$(basename "$f") $(stat -c '%i %Y' "$f");"
  done
  local saved k=1 s
  saved=$(statuses "$dir/q.xml")
  # A finished output is there only for an item the file holds as Done.
  for s in $saved; do
    if [ -e "$dir/out/s$k.wav" ] && [ "$s" != 1 ]; then
      echo "round $r: s$k.wav is in place but the queue file holds its item as $s"; return 1
    fi
    k=$((k + 1))
  done
  "$host" --queue "$dir/q.xml" >"$dir/again.out" 2>&1 || { echo "round $r: the restart failed"; return 1; }
  # Nothing finished is encoded again, nothing saved Done is started again.
  k=1
  for s in $saved; do
    if [ "$s" = 1 ] && grep -q "^qvthost: started $dir/out/s$k.wav " "$dir/again.out"; then
      echo "round $r: s$k was saved Done and started again"; return 1
    fi
    k=$((k + 1))
  done
  local after=
  for f in "$dir"/out/*; do
    case "$before" in *"$(basename "$f") "*) after+="$(basename "$f") $(stat -c '%i %Y' "$f");" ;; esac
  done
  [ "$before" = "$after" ] || { echo "round $r: a finished output was written again ($before / $after)"; return 1; }
  [ "$(statuses "$dir/q.xml")" = "1 1 1 1 1 " ] || { echo "round $r: the queue ends $(statuses "$dir/q.xml")"; return 1; }
  [ "$(ls -A "$dir/out" | tr '\n' ' ')" = "s1.wav s2.wav s3.wav s4.wav s5.wav " ] ||
    { echo "round $r: the folder holds $(ls -A "$dir/out" | tr '\n' ' ')"; return 1; }
  for n in $names; do
    same "$dir/out/$n.wav" "$n" || { echo "round $r: $n.wav differs from the whole run's"; return 1; }
  done
  echo "round $r: saved after the kill: $saved"
  rm -rf "$dir" "$home/qvt-$1"
}

# Four rounds at once, each with a settings folder of its own.
failed=0
for ((start = 1; start <= rounds; start += 4)); do
  pids=()
  for ((r = start; r < start + 4 && r <= rounds; ++r)); do
    round $r >"$work/round-$r.txt" 2>&1 &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || failed=1; done
done
cat "$work"/round-*.txt
[ $failed -eq 0 ] || fail "a round failed"
# Nothing is left behind: the sources and outputs are large.
cd / && rm -rf "$home"
echo "PASS"
