#!/usr/bin/env bash
# The Debian packages of this build: lintian finds no error in them, the
# user package depends on what its programs load and start, and, unpacked
# into a temporary root, its wizard walks the road of one upgrade and its
# events program prints a microphone's buttons, both on the simulated bus.
set -euo pipefail
build="$1" source="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
arch="$(dpkg --print-architecture)"
deb="$work/out/hestora_${version}_${arch}.deb"
dev="$work/out/hestora-dev_${version}_${arch}.deb"
[ -f "$deb" ] && [ -f "$dev" ] || fail "cpack did not make hestora_${version}_${arch}.deb and hestora-dev: $(ls "$work/out")"

lintian --fail-on error "$deb" "$dev" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian reports errors"; }

depends="$(dpkg-deb -f "$deb" Depends)"
for needed in xdg-utils qt6-qpa-plugins libqt6widgets6 libusb-1.0-0 libudev1 libsystemd0 libc6; do
  grep -q "\b$needed\b" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
control="$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)"
for script in ./postinst ./postrm ./triggers ./shlibs; do
  grep -qx "$script" <<<"$control" || fail "no $script in the control files: $control"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
export LD_LIBRARY_PATH="$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo)":"$root/usr/lib"
export XDG_CONFIG_HOME="$work/config" MVK_SYSTEM_DIR="$work"

# The wizard from bin/, finding its settings and firmware folder in the
# unpacked program folder, through the whole road on the offscreen view.
HESTORA_BUS="sim:$source/scripts/demo-data/scenario.json" HESTORA_SIM_REPORT="$work/report.json" \
  HESTORA_UI_SCRIPT="$source/scripts/demo-data/walk.script" HESTORA_UI_TRANSCRIPT="$work/transcript.json" \
  QT_QPA_PLATFORM=offscreen "$root/usr/bin/hestora" >"$work/hestora.log" 2>&1 ||
  { cat "$work/hestora.log" >&2; fail "the unpacked wizard did not walk the road"; }
grep -Eq '"versionNumber": ?276' "$work/report.json" || fail "the microphone did not come back with 1.14: $(cat "$work/report.json")"

# The command-line program, where the tree has it, lists the microphone.
if [ -e "$root/usr/bin/hestora-cli" ]; then
  HESTORA_BUS="sim:$source/scripts/demo-data/scenario.json" "$root/usr/bin/hestora-cli" devices >"$work/cli.txt" 2>&1 ||
    fail "the unpacked hestora-cli devices failed: $(cat "$work/cli.txt")"
  grep -q "M2100" "$work/cli.txt" || fail "the unpacked hestora-cli did not list the microphone: $(cat "$work/cli.txt")"
fi

# The events program: two lines of a button pressed and released, then a
# clean end at SIGINT.
HESTORA_BUS="sim:$source/examples/mic-buttons/talvio2-buttons.json" "$root/usr/bin/mvkusb-events" \
  >"$work/events.json" 2>"$work/events.log" &
events=$!
for _ in $(seq 100); do
  [ "$(wc -l <"$work/events.json")" -ge 2 ] && break
  sleep 0.1
done
kill -INT "$events"
wait "$events" || fail "mvkusb-events ended with status $?: $(cat "$work/events.log")"
[ "$(grep -c '"name":"button"' "$work/events.json")" -ge 2 ] || fail "mvkusb-events printed no press and release: $(cat "$work/events.json")"
echo "packages: lintian clean; the unpacked wizard and events program work"
