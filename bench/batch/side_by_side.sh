#!/bin/bash
# Side by side: the host's default job queue (its two items from the
# encoder's Start until it stops with nothing waiting; start-up and plug-in
# loading timed apart) against ffmpeg making the same two outputs from the
# same two sources with the items' output settings, each ffmpeg run timed as
# a whole process. Prints wall times and the ratio ours / ffmpeg.
# Usage: bench/batch/side_by_side.sh [build-dir] [runs]
set -eu
build=${1:-build} runs=${2:-5}
host=$build/bin/qvthost
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing: install the Debian package ffmpeg"; exit 1; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
ours_total=0 ff_total=0 startup_total=0
for run in $(seq "$runs"); do
  export QVT_HOME=$work/home$run QVT_HEADLESS=1
  t0=$(now)
  report=$("$host" --headless)
  t1=$(now)
  queue=$(sed -n 's/^qvthost: queue ran [0-9]* items in \([0-9.]*\) s$/\1/p' <<<"$report" | head -1)
  [ -n "$queue" ] || { echo "the default job did not run its queue"; echo "$report"; exit 1; }
  job="$QVT_HOME/Documents/QVT Jobs/Job 1"
  wav=$(ls "$job"/tone_*.wav | head -1)
  rate=$(ffprobe -v error -show_entries stream=sample_rate -of csv=p=0 "$wav")
  channels=$(ffprobe -v error -show_entries stream=channels -of csv=p=0 "$wav")
  f0=$(now)
  ffmpeg -v error -y -i "$job/tone.wav" -c:a pcm_s16le -ar "$rate" -ac "$channels" "$work/ff.wav"
  ffmpeg -v error -y -i "$job/bars.tif" -s 720x480 -q:v 2 "$work/ff.jpg"
  f1=$(now)
  ours_total=$(echo "$ours_total + $queue" | bc -l)
  ff_total=$(echo "$ff_total + $f1 - $f0" | bc -l)
  startup_total=$(echo "$startup_total + $t1 - $t0 - $queue" | bc -l)
done
printf "(a) default job queue, %d runs\n" "$runs"
printf "    host start-up, plug-ins and shut-down (not counted): %.4f s per run\n" "$(echo "$startup_total / $runs" | bc -l)"
printf "    ours (Start until stopped): %.4f s per run\n" "$(echo "$ours_total / $runs" | bc -l)"
printf "    ffmpeg (two processes):     %.4f s per run\n" "$(echo "$ff_total / $runs" | bc -l)"
printf "    ratio ours / ffmpeg: %.3f (target at most 1.0)\n" "$(echo "$ours_total / $ff_total" | bc -l)"
