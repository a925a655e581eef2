#!/usr/bin/env bash
# Checks an installed tree: every file the install rules lay out is there, and the installed
# program, started offscreen with nothing stored (which asks for Chinese), loads its language
# library from its own installation (and not the build tree's copy), even when started through
# the bin/velnor-update link.
#   install_test.sh BUILD_DIR            installs the build into a temporary prefix first
#   install_test.sh --installed PREFIX   checks a tree laid out already (an unpacked package)
set -euo pipefail
work=$(mktemp -d)
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT

if [ "$1" = --installed ]; then
  prefix=$(cd "$2" && pwd)
else
  prefix=$work/prefix
  cmake --install "$1" --prefix "$prefix" >/dev/null
fi

for file in bin/velnor-update bin/velnor bin/velnor-receiver-sim \
            lib/velnor-update/bin/velnor-update lib/velnor-update/lib/libOstrelChs.so \
            share/applications/velnor-update.desktop \
            share/icons/hicolor/16x16/apps/velnor-update.png \
            share/icons/hicolor/32x32/apps/velnor-update.png \
            share/icons/hicolor/48x48/apps/velnor-update.png \
            share/metainfo/com.dovrel.VelnorUpdate.metainfo.xml \
            share/doc/velnor-update/copyright; do
  if [ ! -e "$prefix/$file" ]; then
    echo "FAIL: $file was not installed"
    exit 1
  fi
done
if [ "$(readlink "$prefix/bin/velnor-update")" != ../lib/velnor-update/bin/velnor-update ]; then
  echo "FAIL: bin/velnor-update is not the relative link to lib/velnor-update/bin/velnor-update"
  exit 1
fi
grep -q '^Exec=velnor-update' "$prefix/share/applications/velnor-update.desktop" || {
  echo "FAIL: the desktop entry does not start velnor-update"; exit 1; }

# A settings folder of its own; COM1 names no device, so nothing real is opened.
mkdir -p "$work/config"
printf '[Ports]\nCOM1=%s/no-such-device\n' "$work" > "$work/config/Dovrel.conf"

cd "$work"
XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen "$prefix/bin/velnor-update" &
pid=$!
expected=$(readlink -f "$prefix/lib/velnor-update/lib/libOstrelChs.so")
for _ in $(seq 1 100); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the installed program ended by itself"
    exit 1
  fi
  if grep -q "libOstrelChs.so" "/proc/$pid/maps"; then
    loaded=$(grep -o '/[^ ]*libOstrelChs.so' "/proc/$pid/maps" | head -1)
    if [ "$(readlink -f "$loaded")" != "$expected" ]; then
      echo "FAIL: the program loaded $loaded instead of $expected"
      exit 1
    fi
    echo "installed program runs in Chinese with $loaded"
    exit 0
  fi
  sleep 0.1
done
echo "FAIL: the installed program did not load its language library within 10 s"
exit 1
