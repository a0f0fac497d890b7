#!/bin/bash
# Side by side, every anchor in one run, each ffmpeg run timed as a whole
# process; prints wall times and the ratios ours / ffmpeg:
#  (a) the host's default job queue (its two items from the encoder's Start
#      until it stops with nothing waiting; start-up and plug-in loading
#      timed apart) against ffmpeg making the same two outputs from the same
#      two sources with the items' output settings;
#  (b) a 10-minute 44.1 kHz stereo WAV through a one-item queue to WavOut
#      against ffmpeg writing the same output format from the same file;
#  (c) a queue of 200 one-second WAV items against 200 sequential ffmpeg
#      runs of the same conversions, with the queue's own cost per item (its
#      time minus the exports' time);
#  (d) 1080p30 H.264 + AAC clips (QVT_BENCH_CLIP_SECONDS, default "10 60";
#      QVT_BENCH_CLIP_SIZE, default 1920x1080, for the length series at a
#      smaller frame) through `qvthost --add` into uncompressed AVI at the
#      source size and rate, on one processor and on three (QVT_BENCH_CPU, default 2: cores
#      N and N..N+2), against `ffmpeg -threads 1` writing v210 (as ours) and
#      16-bit PCM into AVI on the same processors; whole processes, time per frame
#      and memory peaks. The first run, in a new home, is printed apart; then
#      each side runs `runs` times in turn and the medians are printed.
#  (e) the rows of the machine-use table (QVT_BENCH_ROWS, default all:
#      "h264 scaled small mpeg2 blur wav wavmp3 wav100"), each on the processor sets of its
#      row, ours and the outside tool in turn, each run after a sync, idle
#      and then under a load the script makes (QVT_BENCH_LOADS, default
#      "idle busy": one CPU-bound process per processor of the set and a
#      writer keeping the disk busy); ffmpeg runs with -threads 1 on one
#      processor and its default threads on more. Ratio = the outside
#      tool's wall time / ours.
# Usage: bench/batch/side_by_side.sh [build-dir] [runs]
set -eu
build=${1:-build} runs=${2:-5}
host=$build/bin/qvthost
runner=$build/bench/batch_queue_run
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing: install the Debian package ffmpeg"; exit 1; }
command -v sox >/dev/null || { echo "sox is missing: install the Debian package sox"; exit 1; }
command -v lame >/dev/null || { echo "lame is missing: install the Debian package lame"; exit 1; }
[ -x "$runner" ] || { echo "$runner is missing: build the target batch_queue_run"; exit 1; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
# QVT_BENCH_PARTS (say "d") runs only the parts it names; all by default.
part() { [[ "${QVT_BENCH_PARTS:-abcde}" == *"$1"* ]]; }
if part a; then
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
fi

# The output settings of a WAV item, as ffmpeg options.
settings() {
  ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 "$1" |
    awk -F, '{ printf "-c:a %s -ar %s -ac %s", $1, $2, $3 }'
}
# Runs a queue of the given sources; sets queue, exports and startup (s).
run_queue() {
  local out=$1; shift
  rm -rf "$out"; mkdir -p "$out"
  local report
  report=$(QVT_HOME=$work/qhome QVT_HEADLESS=1 "$runner" "$out" "$@") || { echo "$report"; exit 1; }
  queue=$(sed -n 's/^batch_queue_run: queue ran [0-9]* items in \([0-9.]*\) s$/\1/p' <<<"$report")
  exports=$(sed -n 's/^batch_queue_run: exports [0-9]* in \([0-9.]*\) s$/\1/p' <<<"$report")
  startup=$(sed -n 's/^batch_queue_run: start-up and plug-ins \([0-9.]*\) s$/\1/p' <<<"$report")
  [ -n "$queue" ] && [ -n "$exports" ] || { echo "the queue did not run"; echo "$report"; exit 1; }
}

# (b) one long item.
if part b; then
sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 600 sine 1000 gain -6
ours_total=0 ff_total=0 startup_total=0
for run in $(seq "$runs"); do
  run_queue "$work/b" "$work/long.wav"
  options=$(settings "$work/b/out0.wav")
  f0=$(now)
  ffmpeg -v error -y -i "$work/long.wav" $options "$work/ff_long.wav"
  f1=$(now)
  ours_total=$(echo "$ours_total + $queue" | bc -l)
  ff_total=$(echo "$ff_total + $f1 - $f0" | bc -l)
  startup_total=$(echo "$startup_total + $startup" | bc -l)
done
rm -f "$work/ff_long.wav"; rm -rf "$work/b"
printf "(b) 10-minute 44.1 kHz stereo WAV, one-item queue to WavOut (%s), %d runs\n" "$options" "$runs"
printf "    start-up and plug-ins (not counted): %.4f s per run\n" "$(echo "$startup_total / $runs" | bc -l)"
printf "    ours (Start until stopped): %.4f s per run\n" "$(echo "$ours_total / $runs" | bc -l)"
printf "    ffmpeg:                     %.4f s per run\n" "$(echo "$ff_total / $runs" | bc -l)"
printf "    ratio ours / ffmpeg: %.3f (target at most 1.0)\n" "$(echo "$ours_total / $ff_total" | bc -l)"
rm -f "$work/long.wav"
fi

if part c; then
# (c) 200 short items.
count=200
mkdir -p "$work/short"
sources=()
for i in $(seq "$count"); do
  sox -n -r 44100 -c 2 -b 16 "$work/short/s$i.wav" synth 1 sine $((200 + i * 10)) gain -6
  sources+=("$work/short/s$i.wav")
done
ours_total=0 ff_total=0 exports_total=0
for run in $(seq "$runs"); do
  run_queue "$work/c" "${sources[@]}"
  options=$(settings "$work/c/out0.wav")
  mkdir -p "$work/ffc"
  f0=$(now)
  for i in $(seq "$count"); do
    ffmpeg -v error -y -i "${sources[$((i - 1))]}" $options "$work/ffc/out$i.wav"
  done
  f1=$(now)
  ours_total=$(echo "$ours_total + $queue" | bc -l)
  exports_total=$(echo "$exports_total + $exports" | bc -l)
  ff_total=$(echo "$ff_total + $f1 - $f0" | bc -l)
  rm -rf "$work/c" "$work/ffc"
done
printf "(c) %d one-second WAV items to WavOut (%s), %d runs\n" "$count" "$options" "$runs"
printf "    ours (Start until stopped): %.4f s per run\n" "$(echo "$ours_total / $runs" | bc -l)"
printf "    of which the exports:       %.4f s per run\n" "$(echo "$exports_total / $runs" | bc -l)"
printf "    queue's own cost per item:  %.2f ms\n" "$(echo "($ours_total - $exports_total) * 1000 / $runs / $count" | bc -l)"
printf "    ffmpeg (%d processes):     %.4f s per run\n" "$count" "$(echo "$ff_total / $runs" | bc -l)"
printf "    ratio ours / ffmpeg: %.3f (target at most 1.0)\n" "$(echo "$ours_total / $ff_total" | bc -l)"
fi

# (d) H.264 1080p30 into uncompressed AVI at the source size and rate.
if part d; then
[ -x "$host" ] || { echo "$host is missing: build the target qvthost"; exit 1; }
preset_in="$(dirname "$0")/../../host/systempresets/presets/55636D70_41564956/01 Uncompressed AVI 720 x 480 29.97 fps.epr"
preset=$work/avi30.epr
size=${QVT_BENCH_CLIP_SIZE:-1920x1080}
width=${size%x*} height=${size#*x}
# The system preset at the clip's size and 30 fps (254016000000 ticks a second).
sed -e "s/Avi720x480=Uncompressed AVI 720 x 480 29.97 fps/Avi$height=Uncompressed AVI $width x $height 30 fps/" \
    -e "s|<Value key=\"ParamValue\" type=\"5\">720</Value>|<Value key=\"ParamValue\" type=\"5\">$width</Value>|" \
    -e "s|<Value key=\"ParamValue\" type=\"5\">480</Value>|<Value key=\"ParamValue\" type=\"5\">$height</Value>|" \
    -e 's|<Value key="ParamValue" type="7">8475667200</Value>|<Value key="ParamValue" type="7">8467200000</Value>|' \
    "$preset_in" >"$preset"
cpu=${QVT_BENCH_CPU:-2}
peak() { sed -n 's/^peak \([0-9]*\) cpu .*$/\1/p' "$1"; }
cpu_s() { sed -n 's/^peak [0-9]* cpu \([0-9.]*\) \([0-9.]*\)$/\1 + \2/p' "$1" | bc -l; }
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
lowest() { sort -g | head -1; }
highest() { sort -g | tail -1; }
# One run of ours on processors $1 with home $2: wall time in $w, peak in
# KiB in $pk, processor time in $cs.
ours_run() {
  rm -rf "$work/d"; mkdir -p "$work/d"
  # Our writer's streaming writes are unbuffered (direct to the disk): no
  # run starts while the last one's pages are still being written back.
  sync
  local t0 t1
  t0=$(now)
  QVT_HOME=$2 QVT_HEADLESS=1 /usr/bin/time -f 'peak %M cpu %U %S' -o "$work/ours.time" \
    taskset -c "$1" "$host" --headless --add "$clip" --preset "$preset" --output "$work/d" >"$work/ours.txt" 2>&1 ||
    { cat "$work/ours.txt"; exit 1; }
  t1=$(now)
  w=$(echo "$t1 - $t0" | bc -l) pk=$(peak "$work/ours.time") cs=$(cpu_s "$work/ours.time")
  rm -rf "$work/d"
}
# One run of ffmpeg on processors $1: $w, $pk and $cs as above, and $ws
# with its output synced to the disk.
ff_run() {
  rm -rf "$work/d"; mkdir -p "$work/d"
  sync
  local t0 t1 t2
  t0=$(now)
  /usr/bin/time -f 'peak %M cpu %U %S' -o "$work/ff.time" taskset -c "$1" ffmpeg -v error -threads 1 -y -i "$clip" \
    -c:v v210 -c:a pcm_s16le "$work/d/ff.avi"
  t1=$(now)
  sync "$work/d/ff.avi"
  t2=$(now)
  w=$(echo "$t1 - $t0" | bc -l) ws=$(echo "$t2 - $t0" | bc -l) pk=$(peak "$work/ff.time") cs=$(cpu_s "$work/ff.time")
  rm -rf "$work/d"
}
for seconds in ${QVT_BENCH_CLIP_SECONDS:-10 60}; do
  clip=$work/clip$seconds.mp4
  ffmpeg -v error -y -f lavfi -i testsrc2=size=$size:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 \
    -t "$seconds" -c:v libx264 -preset veryfast -g 30 -pix_fmt yuv420p -c:a aac -b:a 128k "$clip"
  frames=$((seconds * 30))
  # A user's home holds the preferences after the first run; the first run
  # makes them and syncs them to the disk at the stop. It is timed apart,
  # and the runs that count use the home it left, as a user's next job does.
  home=$work/dhome$seconds
  ours_run "$cpu" "$home"
  first=$w
  ff_run "$cpu"
  printf "(d) %d s %s 30 fps H.264 + AAC to uncompressed AVI\n" "$seconds" "$size"
  printf "    ours, the first run in a new home (its preferences made and synced): %.2f s\n" "$first"
  declare -A one=()
  for cpus in "$cpu" "$cpu-$((cpu + 2))"; do
    : >"$work/r.ours" >"$work/r.ff" >"$work/r.ffs" >"$work/r.ratio" >"$work/r.synced"
    : >"$work/r.ourscpu" >"$work/r.ffcpu" >"$work/r.ourspk" >"$work/r.ffpk"
    printf "    processors %s, %d runs, ours and ffmpeg in turn:\n" "$cpus" "$runs"
    for run in $(seq "$runs"); do
      ours_run "$cpus" "$home"
      ours=$w; echo "$w" >>"$work/r.ours"; echo "$cs" >>"$work/r.ourscpu"; echo "$pk" >>"$work/r.ourspk"
      ff_run "$cpus"
      echo "$w" >>"$work/r.ff"; echo "$ws" >>"$work/r.ffs"; echo "$cs" >>"$work/r.ffcpu"; echo "$pk" >>"$work/r.ffpk"
      echo "$w / $ours" | bc -l >>"$work/r.ratio"; echo "$ws / $ours" | bc -l >>"$work/r.synced"
      printf "      run %d: ours %.2f s, ffmpeg -threads 1 %.2f s (%.2f s synced), ratio %.3f\n" "$run" "$ours" "$w" "$ws" \
        "$(echo "$w / $ours" | bc -l)"
    done
    ours=$(median <"$work/r.ours") ff=$(median <"$work/r.ff"); one[$cpus]=$ours
    printf "    medians: ours %.2f s (%.2f ms a frame), processor time %.2f s, peak %d MiB\n" "$ours" \
      "$(echo "$ours * 1000 / $frames" | bc -l)" "$(median <"$work/r.ourscpu")" $(($(highest <"$work/r.ourspk") / 1024))
    printf "             ffmpeg -threads 1 %.2f s (%.2f ms a frame), processor time %.2f s, peak %d MiB\n" "$ff" \
      "$(echo "$ff * 1000 / $frames" | bc -l)" "$(median <"$work/r.ffcpu")" $(($(highest <"$work/r.ffpk") / 1024))
    printf "             ffmpeg with its output synced to the disk (as ours is at the end): %.2f s\n" \
      "$(median <"$work/r.ffs")"
    printf "    ratio ffmpeg / ours: median %.3f (%.3f .. %.3f; target at least 1.0); synced %.3f\n" \
      "$(median <"$work/r.ratio")" "$(lowest <"$work/r.ratio")" "$(highest <"$work/r.ratio")" "$(median <"$work/r.synced")"
  done
  printf "    three processors against one: median %.2f s against %.2f s (target no slower)\n" \
    "${one[$cpu-$((cpu + 2))]}" "${one[$cpu]}"
  unset one
  rm -f "$clip"
done
fi

# (e) the machine-use table.
if part e; then
[ -x "$host" ] || { echo "$host is missing: build the target qvthost"; exit 1; }
presets="$(dirname "$0")/../../host/systempresets/presets"
avi_in="$presets/55636D70_41564956/01 Uncompressed AVI 720 x 480 29.97 fps.epr"
wav_preset="$presets/3F3F3F3F_57415645/01 WAV 48 kHz 16-bit Stereo.epr"
mp3_preset="$presets/3F3F3F3F_4D503320/01 MP3 128 kbps Stereo.epr"
all=$(($(nproc) - 1))
first=${QVT_BENCH_CPU:-2}
# The system AVI preset at a size and frame duration in ticks.
avi_preset() {
  sed -e "s/Avi720x480=Uncompressed AVI 720 x 480 29.97 fps/Avi$2=Uncompressed AVI $1 x $2/" \
      -e "s|<Value key=\"ParamValue\" type=\"5\">720</Value>|<Value key=\"ParamValue\" type=\"5\">$1</Value>|" \
      -e "s|<Value key=\"ParamValue\" type=\"5\">480</Value>|<Value key=\"ParamValue\" type=\"5\">$2</Value>|" \
      -e "s|<Value key=\"ParamValue\" type=\"7\">8475667200</Value>|<Value key=\"ParamValue\" type=\"7\">$3</Value>|" \
      "$avi_in" >"$4"
}
med() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# One whole process on processors $1, after a sync: wall time $w (and $ws
# with its output synced), processor time $cs, peak $pk in KiB.
timed() {
  local cpus=$1 out=$2; shift 2
  rm -rf "$work/e"; mkdir -p "$work/e"
  sync
  local t0 t1 t2
  t0=$(now)
  /usr/bin/time -f 'peak %M cpu %U %S' -o "$work/e.time" taskset -c "$cpus" "$@" >"$work/e.txt" 2>&1 ||
    { cat "$work/e.txt"; exit 1; }
  t1=$(now)
  [ -z "$out" ] || sync $(ls "$work"/e/* 2>/dev/null)
  t2=$(now)
  w=$(echo "$t1 - $t0" | bc -l) ws=$(echo "$t2 - $t0" | bc -l)
  pk=$(sed -n 's/^peak \([0-9]*\) cpu .*$/\1/p' "$work/e.time")
  cs=$(sed -n 's/^peak [0-9]* cpu \([0-9.]*\) \([0-9.]*\)$/\1 + \2/p' "$work/e.time" | bc -l)
  rm -rf "$work/e"
}
# Under QVT_CPU=avx2 our side takes no AVX-512 rows; ffmpeg is held to the
# same processor features, as on a machine without AVX-512.
ffcaps=""; [ "${QVT_CPU:-}" = avx2 ] && ffcaps="-cpuflags -avx512-avx512icl"
load_pids=()
start_load() {
  local c
  # One CPU-bound process per processor of the set, and a disk writer.
  local list n
  list=$(taskset -c "$1" sh -c "sed -n 's/^Cpus_allowed_list:\s*//p' /proc/self/status")
  n=$(taskset -c "$1" nproc)
  for c in $(seq "$n"); do
    taskset -c "$list" sh -c 'while :; do :; done' &
    load_pids+=($!)
  done
  sh -c "while :; do dd if=/dev/zero of='$work/load.bin' bs=4M count=64 oflag=direct status=none; done" &
  load_pids+=($!)
}
stop_load() {
  local p
  for p in "${load_pids[@]}"; do kill "$p" 2>/dev/null || :; wait "$p" 2>/dev/null || :; done
  load_pids=(); rm -f "$work/load.bin"
}
trap 'stop_load; rm -rf "$work"' EXIT
# A row: name, processor sets, our command, the outside tool's command.
row() {
  local name=$1 sets=$2 frames=$3 ours_cmd=$4 ff_cmd=$5 mode
  for mode in ${QVT_BENCH_LOADS:-idle busy}; do
    for cpus in $sets; do
      local n; n=$(taskset -c "$cpus" nproc)
      [ "$mode" = busy ] && start_load "$cpus"
      : >"$work/r.o" >"$work/r.f" >"$work/r.fs" >"$work/r.ratio" >"$work/r.oc" >"$work/r.fc" >"$work/r.op" >"$work/r.fp"
      local threads=""; [ "$n" = 1 ] && threads="-threads 1"
      threads="$threads $ffcaps"
      for run in $(seq "$runs"); do
        timed "$cpus" out bash -c "$ours_cmd"
        local o=$w; echo "$w" >>"$work/r.o"; echo "$cs" >>"$work/r.oc"; echo "$pk" >>"$work/r.op"
        timed "$cpus" out bash -c "${ff_cmd//@THREADS@/$threads}"
        echo "$w" >>"$work/r.f"; echo "$ws" >>"$work/r.fs"; echo "$cs" >>"$work/r.fc"; echo "$pk" >>"$work/r.fp"
        echo "$w / $o" | bc -l >>"$work/r.ratio"
      done
      [ "$mode" = busy ] && stop_load
      printf "(e) %-8s %-5s %2d CPUs (%s), load %s: ours %.3f s, outside %.3f s (%.3f s synced); ratio %.3f (%.3f .. %.3f);" \
        "$name" "$mode" "$n" "$cpus" "$(cut -d' ' -f1 /proc/loadavg)" "$(med <"$work/r.o")" "$(med <"$work/r.f")" \
        "$(med <"$work/r.fs")" "$(med <"$work/r.ratio")" "$(sort -g "$work/r.ratio" | head -1)" \
        "$(sort -g "$work/r.ratio" | tail -1)"
      printf " processor %.2f / %.2f s; peak %d / %d MiB\n" "$(med <"$work/r.oc")" "$(med <"$work/r.fc")" \
        $(($(sort -g "$work/r.op" | tail -1) / 1024)) $(($(sort -g "$work/r.fp" | tail -1) / 1024))
    done
  done
}
ehome=$work/ehome
ours() { echo "QVT_HOME=$ehome QVT_HEADLESS=1 '$host' --headless --add '$1' --preset '$2' --output '$work/e'"; }
# The first run in a new home makes its caches and preferences (every
# plug-in loaded once); a user's next job finds them, as the runs that count do.
warm() {
  mkdir -p "$work/e"
  QVT_HOME=$ehome QVT_HEADLESS=1 "$host" --headless --add "$1" --preset "$2" --output "$work/e" >/dev/null 2>&1 || :
  rm -rf "$work/e"
}
for r in ${QVT_BENCH_ROWS:-h264 scaled small mpeg2 blur wav wavmp3 wav100}; do
  case $r in
  h264|scaled)
    seconds=10; [ "$r" = scaled ] && seconds=60
    clip=$work/h264_$seconds.mp4
    [ -e "$clip" ] || ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30000/1001 -f lavfi \
      -i sine=frequency=440:sample_rate=48000 -t "$seconds" -c:v libx264 -preset veryfast -g 30 -pix_fmt yuv420p \
      -c:a aac -b:a 128k "$clip"
    if [ "$r" = h264 ]; then
      avi_preset 1920 1080 8475667200 "$work/p1080.epr"
      QVT_HOME=$ehome QVT_HEADLESS=1 "$host" --headless --add "$clip" --preset "$work/p1080.epr" --output "$work" >/dev/null 2>&1 || :
      rm -f "$work"/*.avi
      row h264 "$first $first-$((first + 3)) 0-$all" $((seconds * 30)) "$(ours "$clip" "$work/p1080.epr")" \
        "ffmpeg -v error @THREADS@ -y -i '$clip' -c:v v210 -c:a pcm_s16le '$work/e/ff.avi'"
    else
      row scaled "$first-$((first + 3))" $((seconds * 30)) "$(ours "$clip" "$avi_in")" \
        "ffmpeg -v error @THREADS@ -y -i '$clip' -vf scale=720:480 -c:v v210 -c:a pcm_s16le -ar 48000 '$work/e/ff.avi'"
    fi ;;
  small)
    avi_preset 640 360 8475667200 "$work/p360.epr"
    for seconds in ${QVT_BENCH_SMALL_SECONDS:-10 60 300}; do
      clip=$work/small_$seconds.mp4
      ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=30000/1001 -f lavfi -i sine=frequency=440:sample_rate=48000 \
        -t "$seconds" -c:v libx264 -preset veryfast -g 30 -pix_fmt yuv420p -c:a aac -b:a 128k "$clip"
      row "small$seconds" "$first" $((seconds * 30)) "$(ours "$clip" "$work/p360.epr")" \
        "ffmpeg -v error @THREADS@ -y -i '$clip' -c:v v210 -c:a pcm_s16le '$work/e/ff.avi'"
      rm -f "$clip"
    done ;;
  mpeg2)
    clip=$work/pal.mpg
    ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
      -t 20 -c:v mpeg2video -q:v 3 -g 12 -bf 2 -c:a mp2 -b:a 192k -f vob "$clip"
    avi_preset 720 576 10160640000 "$work/p576.epr"
    row mpeg2 "$first" 500 "$(ours "$clip" "$work/p576.epr")" \
      "ffmpeg -v error @THREADS@ -y -i '$clip' -c:v v210 -c:a pcm_s16le '$work/e/ff.avi'" ;;
  blur)
    # The crop and the blur as a user sets them in a preset: crop with
    # black borders of an eighth of each side, Gaussian blur at
    # blurriness 35 (sigma 10) over both dimensions.
    clip=$work/h264_10.mp4
    [ -e "$clip" ] || ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30000/1001 -f lavfi \
      -i sine=frequency=440:sample_rate=48000 -t 10 -c:v libx264 -preset veryfast -g 30 -pix_fmt yuv420p \
      -c:a aac -b:a 128k "$clip"
    avi_preset 1920 1080 8475667200 "$work/p1080.epr"
    perl -0pe 's|(<Value key="ParamIsDisabled" type="12">)true(</Value>(?:(?!ParamIsDisabled).)*?>GuasianBlurFilterGroup</Value>)|${1}false$2|s;
               s|(<Value key="ParamValue" type="10">)[^<]*(</Value>(?:(?!"ParamValue").)*?>GuasianBlurFilterGroup_Blurriness</Value>)|${1}35$2|s;
               s|(<Value key="CropState" type="12">)false|${1}true|; s|(<Value key="CropType" type="5">)0|${1}1|;
               s|(<Value key="CropRect" type="11">)[^<]*|${1}240:136:240:136|' "$work/p1080.epr" >"$work/pblur.epr"
    grep -q '>35</Value>' "$work/pblur.epr" || { echo "the blur preset was not made"; exit 1; }
    row blur "$first 0-$all" 300 "$(ours "$clip" "$work/pblur.epr")" \
      "ffmpeg -v error @THREADS@ -y -i '$clip' -vf crop=1440:808:240:136,pad=1920:1080:240:136:black,gblur=sigma=10 -c:v v210 -c:a pcm_s16le '$work/e/ff.avi'" ;;
  wav|wavmp3)
    # QVT_BENCH_WAV_SECONDS (default 1) names the sources' lengths: a longer
    # one parts the fixed start-up cost from the cost per second of sound.
    for seconds in ${QVT_BENCH_WAV_SECONDS:-1}; do
      name=$r; [ "$seconds" = 1 ] || name=$r$seconds
      sox -n -r 44100 -c 2 -b 16 "$work/s.wav" synth "$seconds" sine 440 gain -6
      if [ "$r" = wav ]; then
        warm "$work/s.wav" "$wav_preset"
        row "$name" "$first" 1 "$(ours "$work/s.wav" "$wav_preset")" "sox '$work/s.wav' -r 48000 '$work/e/sox.wav'"
      else
        warm "$work/s.wav" "$mp3_preset"
        row "$name" "$first" 1 "$(ours "$work/s.wav" "$mp3_preset")" \
          "lame --quiet -b 128 '$work/s.wav' '$work/e/lame.mp3'"
      fi
    done ;;
  wav100)
    # A queue of 100 one-second WAVs in one process, against sox run once
    # for each (its peak is the largest of the 100).
    mkdir -p "$work/q"
    for i in $(seq 100); do
      [ -e "$work/q/s$i.wav" ] || sox -n -r 44100 -c 2 -b 16 "$work/q/s$i.wav" synth 1 sine $((200 + i * 10)) gain -6
    done
    warm "$work/q/s1.wav" "$wav_preset"
    row wav100 "$first" 100 "QVT_HOME=$ehome QVT_HEADLESS=1 '$host' --headless --add '$work'/q/s*.wav --preset '$wav_preset' --output '$work/e'" \
      "for f in '$work'/q/s*.wav; do sox \"\$f\" -r 48000 '$work/e/'\$(basename \"\$f\") || exit 1; done" ;;
  esac
done
fi
