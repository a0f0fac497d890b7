# Sourced by the checks that run the host as an unprivileged user when they
# run as root, so that file modes count.
#   unprivileged_host HOST HOME
# sets as_user (the prefix of such a run; empty when not root), user_host
# (the host that user can run) and user_home (a home folder that user can
# reach: HOME itself, or one in a folder of the check's own). That user may
# not reach the tree (a clone under /root): then the build's programs,
# libraries and plug-ins are copied to that folder, and the copy is told
# where its libraries and plug-ins are. The folder goes when the check ends.
# When even the copy cannot be run by that user, the check is skipped
# (exit 77) with the reason.
unprivileged_host() {
  as_user=() user_host=$1 user_home=$2
  [ "$(id -u)" = 0 ] || return 0
  command -v setpriv >/dev/null || { echo "FAIL: setpriv is missing: install the Debian package util-linux"; exit 1; }
  local drop=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  as_user=("${drop[@]}")
  "${drop[@]}" test -x "$1" -a -x "$(dirname "$2")" 2>/dev/null && return 0
  unprivileged_dir=$(mktemp -d /tmp/qvt-unprivileged.XXXXXX) || {
    echo "SKIP: no folder in /tmp for the unprivileged user"
    exit 77
  }
  trap 'rm -rf "$unprivileged_dir"' EXIT
  chmod 0755 "$unprivileged_dir"
  user_home=$unprivileged_dir/home
  "${drop[@]}" test -x "$1" 2>/dev/null && return 0
  local build d
  build=$(cd "$(dirname "$1")/.." && pwd)
  for d in bin lib plugins; do
    [ -d "$build/$d" ] || continue
    cp -al "$build/$d" "$unprivileged_dir/$d" 2>/dev/null || cp -a "$build/$d" "$unprivileged_dir/$d" ||
      { echo "FAIL: the build's $d cannot be copied for the unprivileged user"; exit 1; }
  done
  chmod -R a+rX "$unprivileged_dir"
  user_host=$unprivileged_dir/bin/$(basename "$1")
  as_user=(env "LD_LIBRARY_PATH=$unprivileged_dir/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
    "QVT_PLUGINS_DIR=$unprivileged_dir/plugins" "${drop[@]}")
  if ! "${as_user[@]}" "$user_host" --help >/dev/null 2>&1; then
    echo "SKIP: the unprivileged user cannot run the host, not even from a copy in $unprivileged_dir"
    exit 77
  fi
}
