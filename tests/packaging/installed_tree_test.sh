#!/usr/bin/env bash
# `cmake --install` into a fresh prefix gives the documented layout; the
# example program builds against that tree alone, through the CMake package
# and through pkg-config, and runs on the simulated bus; every installed
# header compiles by itself. A sanitizer build passes its flags as the third
# argument, for the program built on its libraries.
set -euo pipefail
build="$1" source="$2" sanitizer="${3:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
library="$(cd "$prefix" && find lib -name libmvklog.so.1 | head -1)"
[ -n "$library" ] || fail "no libmvklog.so.1 under $prefix/lib"
libdir="$(dirname "$library")"

for file in bin/hestora bin/mvkusb-events lib/hestora/hestora lib/hestora/hestora.ini \
    lib/hestora/FirmwareKX2/fwupgrade.ini lib/hestora/FirmwareKX2/TalvioII_1_14.bin \
    lib/hestora/FirmwareKX2/TalvioII_1_14.htm "$libdir/libmvklog.so" \
    lib/udev/rules.d/70-hestora-hid.rules lib/udev/rules.d/70-hestora-dfu.rules \
    share/applications/com.korvane.Hestora.desktop share/metainfo/com.korvane.Hestora.metainfo.xml \
    share/icons/hicolor/scalable/apps/com.korvane.Hestora.svg \
    share/man/man1/hestora.1.gz share/man/man1/mvkusb-events.1.gz \
    include/hestora/mvkusblb/MvkUsbLb.h include/hestora/mvklog/mvklog.h \
    "$libdir/libmvkusblb.a" "$libdir/cmake/Hestora/HestoraConfig.cmake" \
    "$libdir/pkgconfig/mvkusblb.pc" "$libdir/pkgconfig/mvklog.pc"; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
for program in hestora $([ -e "$build/cli/hestora-cli" ] && echo hestora-cli); do
  [ "$(readlink "$prefix/bin/$program")" = "../lib/hestora/$program" ] || fail "bin/$program does not link to the program folder"
  [ -e "$prefix/share/man/man1/$program.1.gz" ] || fail "no manual page for $program"
done
[ "$(readlink "$prefix/$libdir/libmvklog.so")" = "libmvklog.so.1" ] || fail "libmvklog.so does not link to libmvklog.so.1"
appstreamcli validate --no-net "$prefix/share/metainfo/com.korvane.Hestora.metainfo.xml" >/dev/null ||
  fail "appstreamcli refuses the metainfo file"

# Each header stands on its own with nothing but the installed tree.
find "$prefix/include/hestora" -name '*.h' -print0 |
  xargs -0 -P4 -I{} sh -c 'echo "#include \"{}\"" | g++ -std=c++20 -fsyntax-only -I"$0" -x c++ - || { echo "does not compile alone: {}" >&2; exit 255; }' \
    "$prefix/include/hestora" || fail "an installed header needs more than the installed tree"

export HESTORA_BUS="sim:$source/examples/mic-buttons/talvio2-buttons.json"
export LD_LIBRARY_PATH="$prefix/$libdir" XDG_CONFIG_HOME="$work/config" MVK_SYSTEM_DIR="$work"
check_run() {
  local output
  output="$("$1")" || fail "$1 failed: $output"
  grep -q "^1 Talvio II microphone(s)$" <<<"$output" || fail "$1 did not find the microphone: $output"
  grep -q "^device 256: M2100, version 1.13$" <<<"$output" || fail "$1 did not describe the microphone: $output"
  [ "$(grep -c "button message" <<<"$output")" -eq 4 ] || fail "$1 did not see two presses and releases: $output"
}

cmake -S "$source/examples/mic-buttons" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$sanitizer" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
check_run "$work/cmake-build/mic-buttons"

PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" g++ $sanitizer -o "$work/pkg-config-build" \
  "$source/examples/mic-buttons/mic_buttons.cpp" $(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs mvkusblb)
check_run "$work/pkg-config-build"
echo "installed tree: layout, headers and the example on CMake and pkg-config all pass"
