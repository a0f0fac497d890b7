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
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run is missing (install xvfb and xauth)" >&2
  exit 1
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
