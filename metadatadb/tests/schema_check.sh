#!/bin/bash
# Checks the stores' files with the sqlite3 command-line tool: the stored
# creation texts, the quick-search tables as PRAGMA table_info/index_list
# show them, and PRAGMA integrity_check after the stores' operations.
set -u
maker=$1
sqlite=$2
expected=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir" || exit 1

{
  for db in requests faces index quick project; do
    echo "== $db"
    "$sqlite" "$dir/$db.db" "SELECT name || ': ' || sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'StringTable_%' ORDER BY name;" \
      | tr -s ' \t' ' ' | sed 's/ *; *$//; s/IF NOT EXISTS //'
    echo "integrity: $("$sqlite" "$dir/$db.db" 'PRAGMA integrity_check;')"
  done
  echo "== quick pragmas"
  for t in UIDTable WordSuffixTable MRUTable WordUsageTable VersionTable; do
    "$sqlite" "$dir/quick.db" "SELECT '$t', cid, name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('$t');"
    "$sqlite" "$dir/quick.db" "SELECT '$t', l.name, l.\"unique\", group_concat(i.name, ',') FROM pragma_index_list('$t') l, pragma_index_info(l.name) i GROUP BY l.name ORDER BY l.name;"
  done
} > "$dir/actual.txt"

if ! diff -u "$expected" "$dir/actual.txt"; then
  echo "schema check: differences above"
  exit 1
fi
echo "schema check: all files as expected"
