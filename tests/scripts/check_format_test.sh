#!/usr/bin/env bash
# scripts/check-format names the files that do not follow .clang-format, and
# only those, and fails then; it passes on formatted ones.
set -euo pipefail
top="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf 'int main() { return 0; }\n' > "$work/formatted.cpp"
printf 'int  main( ) {\nreturn 0;}\n' > "$work/drifted.cpp"
printf 'namespace  a {}\n' > "$work/drifted.h"

"$top/scripts/check-format" "$work/formatted.cpp" || { echo "a formatted file was refused"; exit 1; }

if "$top/scripts/check-format" "$work/formatted.cpp" "$work/drifted.cpp" "$work/drifted.h" 2> "$work/out"; then
  echo "drifted files passed"; exit 1
fi
grep -q "drifted.cpp" "$work/out" && grep -q "drifted.h" "$work/out" || { echo "not named:"; cat "$work/out"; exit 1; }
if grep -q "formatted.cpp" "$work/out"; then echo "a formatted file was named:"; cat "$work/out"; exit 1; fi
