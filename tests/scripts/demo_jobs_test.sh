#!/usr/bin/env bash
# scripts/demo builds with the job limit of HESTORA_JOBS, as scripts/test does.
# A stand-in cmake records how it is called and stops the demo at its build.
set -euo pipefail
top="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir "$work/bin"
cat > "$work/bin/cmake" <<'FAKE'
#!/bin/sh
echo "$*" >> "$CMAKE_CALLS"
[ "$1" != "--build" ]
FAKE
chmod +x "$work/bin/cmake"

for demo in "" --log; do
  : > "$work/calls"
  CMAKE_CALLS="$work/calls" PATH="$work/bin:$PATH" HESTORA_JOBS=3 "$top/scripts/demo" $demo >/dev/null 2>&1 || true
  grep -q -- "--build .*--parallel 3" "$work/calls" || { echo "demo $demo built without the limit:"; cat "$work/calls"; exit 1; }
done
