#!/bin/sh
# The README's entry point on a machine without make: a copy of qvt.sh and
# the set-up script runs with a PATH that holds only sh, a few base tools
# and stand-ins for dpkg-query, apt-get and sudo. The stand-in apt-get
# "installs" by marking packages, and puts a recording make on the PATH
# when make is among them. Nothing on the machine is installed or changed.
#   sh entry_point_test.sh <source folder>
set -eu
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/tree/scripts" "$work/bin" "$work/installed"
cp "$src/qvt.sh" "$work/tree/"
cp "$src/scripts/setup.sh" "$src/scripts/packages.txt" "$work/tree/scripts/"
for tool in sh grep dirname id; do
  ln -s "$(command -v $tool)" "$work/bin/$tool"
done

chmod=$(command -v chmod)
# dpkg-query -W -f='${Status}' <package>
cat > "$work/bin/dpkg-query" <<STUB
#!/bin/sh
for last; do :; done
[ -e "$work/installed/\$last" ] || exit 1
echo "install ok installed"
STUB
# apt-get update | apt-get install [options] <packages>; fails with APT_FAIL=1
cat > "$work/bin/apt-get" <<STUB
#!/bin/sh
echo "\$*" >> "$work/apt.log"
[ "\${APT_FAIL:-0}" = 1 ] && exit 100
[ "\$1" = install ] || exit 0
for p; do
  case "\$p" in -*|install) continue ;; esac
  : > "$work/installed/\$p"
  if [ "\$p" = make ]; then
    printf '#!/bin/sh\necho "\$*" >> "$work/make.log"\n' > "$work/bin/make"
    $chmod +x "$work/bin/make"
  fi
done
STUB
printf '#!/bin/sh\nexec "$@"\n' > "$work/bin/sudo"
chmod +x "$work/bin/dpkg-query" "$work/bin/apt-get" "$work/bin/sudo"

run() { env -i PATH="$work/bin" HOME="$work" "$@" sh "$work/tree/qvt.sh" $ARGS; }

# A fresh machine: every package missing, make too.
[ ! -e "$work/bin/make" ] || fail "make present before the set-up"
ARGS="test BUILD=build-x" run || fail "entry point failed on a fresh machine"
grep -qx "update -qq" "$work/apt.log" || fail "no apt-get update: $(cat "$work/apt.log")"
grep -q "^install .* make " "$work/apt.log" || fail "make not installed: $(cat "$work/apt.log")"
[ -e "$work/installed/cmake" ] || fail "cmake not installed"
[ "$(cat "$work/make.log")" = "test BUILD=build-x" ] || fail "make got: $(cat "$work/make.log")"

# Everything there: no apt-get at all, the target goes straight to make.
lines=$(grep -c . "$work/apt.log")
ARGS="run" run || fail "entry point failed with everything installed"
[ "$(grep -c . "$work/apt.log")" = "$lines" ] || fail "apt-get called again"
[ "$(tail -n 1 "$work/make.log")" = "run" ] || fail "make got: $(tail -n 1 "$work/make.log")"

# No target: usage and status 2, make not run.
status=0
ARGS="" run 2>/dev/null || status=$?
[ "$status" = 2 ] || fail "no target gave status $status"
[ "$(grep -c . "$work/make.log")" = 2 ] || fail "make ran without a target"

# A failing apt-get on a machine without make: a failure, make not run.
rm -f "$work/bin/make" "$work/installed/make"
status=0
ARGS="test" run APT_FAIL=1 >/dev/null 2>&1 || status=$?
[ "$status" != 0 ] || fail "a failed install was reported as success"
[ "$(grep -c . "$work/make.log")" = 2 ] || fail "make ran after a failed install"

echo "entry point: all cases passed"
