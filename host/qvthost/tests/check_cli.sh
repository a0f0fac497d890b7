#!/bin/bash
# The command line as a tool run from a shell: a table of commands, each
# with its exit code and what it prints on standard output and on standard
# error (nothing on standard error for a clean run, even without --headless,
# where the audio driver's library used to complain); a refused command
# line leaves the output folder as it was; --quiet keeps only the errors
# and the summary; the summary of a queue with a failed item as printed;
# progress lines read through a pipe while the item still encodes.
# Usage: check_cli.sh QVTHOST HOME
set -u
host=$1 home=$2
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need sox sox

rm -rf "$home"; mkdir -p "$home/work"
export QVT_HOME=$home/qvt LC_ALL=C TZ=UTC
# Headless or not comes from the command line alone.
unset QVT_HEADLESS QVT_UI QVT_PLUGINS_DIR QVT_APP_DIR DISPLAY WAYLAND_DISPLAY
cd "$home/work" || fail "no work folder"
sox -n -r 44100 -c 1 -b 16 tone.wav synth 1 sine 1000 || fail "sox cannot make the tone"
echo "not media" >notes.txt
touch afile
mkdir adir kept
echo "the user's file" >kept/mine.txt
printf 'print("ok");\n' >ok.js
printf 'print("before");\nundefinedFunction();\n' >raise.js
cat >fails.js <<'JS'
var tc = app.getTranscodeCore();
var enc = tc.createEncoderForFormat("Windows Waveform");
enc.encode("tone.wav", "/nonexistent-folder/out.wav");
tc.runBatch();
JS
printf 'not a queue\n' >damaged.xml
# A queue file of one waiting item, made by a run of its own.
"$host" --quiet --add tone.wav --preset "WAV 48 kHz 16-bit Mono" --output queued --save-queue queue.xml \
  >/dev/null 2>&1 || fail "the queue file could not be made"

usage_lines=$("$host" --help | sed -n '/^usage:/,/^  [A-Z]/p' | sed '$d')
# What a stream must hold:
#   -            nothing
#   =TEXT        exactly that one line
#   ~REGEX       some line matches
#   usage:TEXT   "qvthost: TEXT", the usage lines, "see qvthost --help"
#   quiet        the summary only: its header line, the column line, a row per output
check() {
  local what=$1 file=$2 want=$3
  case $want in
    -) [ ! -s "$file" ] ;;
    =*) [ "$(cat "$file")" = "${want#=}" ] ;;
    '~'*) grep -qE -- "${want#\~}" "$file" ;;
    usage:*) [ "$(cat "$file")" = "$(printf 'qvthost: %s\n%s\nsee qvthost --help' "${want#usage:}" "$usage_lines")" ] ;;
    quiet) head -1 "$file" | grep -q '^qvthost: summary: ' && sed -n 2p "$file" | grep -q '^source  ' &&
           [ "$(grep -c '^qvthost:' "$file")" -eq 1 ] ;;
    *) fail "bad table entry $want" ;;
  esac || { echo "--- standard output:"; cat out.txt; echo "--- standard error:"; cat err.txt
            fail "'$args': $what is not $want"; }
}

kept_before=$(stat -c '%n %s %Y %Z' kept kept/*; md5sum kept/mine.txt)
# exit | standard output | standard error | arguments (as the shell reads them)
rows=(
  '0|~^usage: qvthost |-|--help'
  '2|-|usage:unknown argument: --frobnicate|--frobnicate'
  '2|-|usage:--add needs at least one file|--add'
  '2|-|usage:--preset, --output and --save-queue go with --add FILE...|--output kept'
  '2|-|usage:--script-time-limit takes a number of seconds from 0 to 86400|--script ok.js --script-time-limit soon'
  '2|-|usage:--script-time-limit goes with --script FILE|--add tone.wav --script-time-limit 5'
  '2|-|=qvthost: --add: no such file: nope.wav|--add nope.wav --output fresh'
  '2|-|=qvthost: --queue: no such file: nope.xml|--queue nope.xml'
  '2|-|=qvthost: --script: no such file: nope.js|--script nope.js'
  '2|-|=qvthost: --script: not a file: adir|--script adir'
  '2|-|=qvthost: --output: not a folder: afile|--add tone.wav --output afile'
  '2|-|=qvthost: --preset: no preset named "No Such Preset" and no such file (qvthost --list-presets lists the presets)|--quiet --add tone.wav --preset "No Such Preset" --output fresh/deeper'
  '2|~^qvthost: starting headless$|=qvthost: --preset: no preset named "No Such Preset" and no such file (qvthost --list-presets lists the presets)|--add tone.wav --preset "No Such Preset" --output kept'
  '0|~^qvthost: ended .*/loud/tone.wav: Done|-|--add tone.wav --preset "WAV 48 kHz 16-bit Mono" --output loud'
  '0|quiet|-|--quiet --add tone.wav --preset "WAV 48 kHz 16-bit Mono" --output hushed'
  '1|~^qvthost: ended .*/both/tone\.[a-z0-9]+: Done|~^qvthost: not added notes.txt: |--add notes.txt tone.wav --output both'
  '0|=ok|-|--quiet --script ok.js'
  '0|~^qvthost: starting headless$|-|--script ok.js'
  '0|~^qvthost: summary: 1 output: 1 Done$|-|--queue queue.xml'
  '1|=before|~^qvthost: script error: .*raise\.js:2: ReferenceError|--quiet --script raise.js'
  '1|-|~^qvthost: failed /nonexistent-folder/out\.wav: Error compiling movie\. |--quiet --script fails.js'
  '1|-|~^qvthost: the queue file .*damaged\.xml cannot be restored: |--quiet --queue damaged.xml'
  '0|~^MP3	system	MP3 192 kbps Stereo	|-|--list-presets'
)
for row in "${rows[@]}"; do
  IFS='|' read -r code stdout stderr args <<<"$row"
  eval "set -- $args"
  "$host" "$@" >out.txt 2>err.txt; got=$?
  [ $got -eq "$code" ] || { cat out.txt err.txt; fail "'$args' exited $got, not $code"; }
  check "standard output" out.txt "$stdout"
  check "standard error" err.txt "$stderr"
  # A refused command line makes no folder and leaves the one it names.
  [ ! -e fresh ] || fail "'$args' made the output folder fresh"
  [ "$(stat -c '%n %s %Y %Z' kept kept/*; md5sum kept/mine.txt)" = "$kept_before" ] || fail "'$args' changed kept/"
  echo "ok: $args"
done
[ -s loud/tone.wav ] && [ -s hushed/tone.wav ] || fail "the clean runs wrote no outputs"

# The summary of three outputs, the second failed (its output does not fit
# under the file-size limit), as printed; only the times vary.
for name in first last; do sox -n -r 48000 -c 2 -b 16 $name.wav synth 0.5 sine 440 gain -3; done
sox -n -r 48000 -c 2 -b 16 big.wav synth 20 sine 440 gain -3
(trap '' XFSZ; ulimit -f 1024
 exec "$host" --quiet --add first.wav big.wav last.wav --preset "WAV 48 kHz 16-bit Stereo" --output sum) \
  >out.txt 2>err.txt; got=$?
[ $got -eq 1 ] || { cat out.txt err.txt; fail "the queue with a failed item exited $got"; }
expected='qvthost: summary: 3 outputs: 2 Done, 1 Failed
source     output         format            settings                  status     size    time
first.wav  sum/first.wav  Windows Waveform  48000 Hz, Stereo, 16 bit  Done    99.5 kB  T
big.wav    sum/big.wav    Windows Waveform  48000 Hz, Stereo, 16 bit  Failed        -  T
last.wav   sum/last.wav   Windows Waveform  48000 Hz, Stereo, 16 bit  Done    99.5 kB  T'
printed=$(sed -E 's/[0-9]\.[0-9]{2} s$/T/' out.txt)
[ "$printed" = "$expected" ] || { echo "printed:"; cat out.txt; echo "expected:"; echo "$expected"; fail "the summary"; }
[ "$(wc -l <err.txt)" -eq 1 ] && grep -qF "qvthost: failed: $PWD/sum/big.wav: Error compiling movie. Disk Full. " err.txt ||
  fail "the failed item on standard error: $(cat err.txt)"
awk '{ if (length($0) > 100) exit 1 }' out.txt || fail "a summary line is wider than 100 columns"

# Progress through a pipe, line by line: when the first progress line
# between 1 % and 50 % is read, the output is still far from whole. The
# host is held while its output folder is measured.
sox -n -r 44100 -c 1 -b 16 long.wav synth 600 sine 440 gain -3 || fail "sox cannot make the long source"
coproc HOST { exec "$host" --add long.wav --preset "MP3 128 kbps Stereo" --output piped; }
hostpid=$HOST_PID
early=
while IFS= read -r line <&"${HOST[0]}"; do
  if [ -z "$early" ] && [[ $line =~ ^qvthost:\ progress\ .*\ ([0-9]+)\ %, ]] &&
     [ "${BASH_REMATCH[1]}" -ge 1 ] && [ "${BASH_REMATCH[1]}" -le 50 ]; then
    kill -STOP "$hostpid" 2>/dev/null
    early=$(du -sb piped | cut -f1)
    kill -CONT "$hostpid" 2>/dev/null
  fi
done
wait "$hostpid"; got=$?
[ $got -eq 0 ] || fail "the piped run exited $got"
[ -n "$early" ] || fail "no progress line between 1 % and 50 % came through the pipe"
whole=$(du -sb piped | cut -f1)
awk -v e="$early" -v w="$whole" 'BEGIN { exit !(e < 0.9 * w) }' ||
  fail "the progress line came when the output was already $early of $whole bytes"
echo "PASS"
