# Shared by check-format and format-tree (sourced from the tree's root).
CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
if ! command -v "$CLANG_FORMAT" >/dev/null 2>&1; then
  echo "$0: $CLANG_FORMAT is missing (sh scripts/setup.sh installs it)" >&2
  exit 1
fi
case "$("$CLANG_FORMAT" --version)" in
  *"version 14."*) ;;
  *) echo "$0: $("$CLANG_FORMAT" --version) is not Debian 12's clang-format 14; set CLANG_FORMAT" >&2
     exit 1 ;;
esac
# The tracked C and C++ sources, NUL-separated.
format_files() {
  git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp' '*.inc'
}
