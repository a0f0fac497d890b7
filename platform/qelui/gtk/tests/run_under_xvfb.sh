#!/bin/sh
# Runs a GTK test program under its own virtual X server, with animations
# off and no accessibility bus, so windows draw the same on every run.
export GDK_BACKEND=x11
export NO_AT_BRIDGE=1
export GTK_THEME=Adwaita
# Settings the file chooser saves stay in memory (no session bus here).
export GSETTINGS_BACKEND=memory
# In the sanitizer build: leaks inside the toolkit's libraries only.
LSAN_OPTIONS="suppressions=$(dirname "$0")/../../../../cmake/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export LSAN_OPTIONS
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is missing (install xvfb)" >&2
  exit 1
fi
# The server picks a free display itself and writes its number once it
# listens, so runs started side by side never take one display twice.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Fonts of the tests' own: DejaVu alone (QVT_TEST_FONT_DIR names another
# folder, for runs under a second family), whatever the machine's "sans" is.
fontdir=${QVT_TEST_FONT_DIR:-}
if [ -z "$fontdir" ]; then
  dejavu=$(fc-match -f '%{file}' 'DejaVu Sans' 2>/dev/null)
  case "$dejavu" in
    */DejaVuSans.ttf) fontdir=$(dirname "$dejavu") ;;
    *) echo "DejaVu Sans is missing (install fonts-dejavu-core)" >&2; exit 1 ;;
  esac
fi
# A folder of several families (Sans, Serif, Mono) gives QVT_TEST_FONT_FAMILY
# for every sans request, so the run gets the family it names.
alias=
if [ -n "${QVT_TEST_FONT_FAMILY:-}" ]; then
  for wanted in 'DejaVu Sans' sans-serif sans Sans; do
    alias="$alias<alias binding=\"strong\"><family>$wanted</family><prefer><family>$QVT_TEST_FONT_FAMILY</family></prefer></alias>"
  done
fi
printf '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig><dir>%s</dir><cachedir>%s</cachedir>%s</fontconfig>\n' \
  "$fontdir" "$dir/fontcache" "$alias" >"$dir/fonts.conf"
export FONTCONFIG_FILE="$dir/fonts.conf"
if [ -n "${QVT_TEST_FONT_FAMILY:-}" ]; then
  got=$(fc-match -f '%{family}' 'DejaVu Sans' 2>/dev/null)
  case "$got" in
    *"$QVT_TEST_FONT_FAMILY"*) ;;
    *) echo "$QVT_TEST_FONT_FAMILY is not in $fontdir (fontconfig gives $got)" >&2; exit 1 ;;
  esac
fi
export LC_ALL=C.UTF-8 TZ=UTC
# QVT_TEST_SCREEN gives another screen size (WIDTHxHEIGHTxDEPTH).
# -noreset: the server keeps going when its last client goes (between two
# tests of one program), so the next test never meets it mid-reset.
Xvfb -displayfd 3 -screen 0 "${QVT_TEST_SCREEN:-1280x1024x24}" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
tries=0
while [ ! -s "$dir/display" ]; do
  if ! kill -0 "$server" 2>/dev/null || [ $tries -ge 300 ]; then
    echo "the virtual X server did not start:" >&2
    cat "$dir/log" >&2
    kill "$server" 2>/dev/null
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done
DISPLAY=":$(head -n 1 "$dir/display")"
export DISPLAY
"$@"
code=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $code
