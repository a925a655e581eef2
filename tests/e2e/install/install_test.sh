#!/usr/bin/env bash
# Installs the build into a temporary prefix and starts the installed program offscreen with
# nothing stored, which asks for Chinese: the installed program must find its language library
# in ../lib beside itself (and not the build tree's copy).
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
pid=

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/velnor-update bin/velnor bin/velnor-receiver-sim lib/libOstrelChs.so \
            share/applications/velnor-update.desktop \
            share/icons/hicolor/16x16/apps/velnor-update.png \
            share/icons/hicolor/32x32/apps/velnor-update.png \
            share/icons/hicolor/48x48/apps/velnor-update.png; do
  if [ ! -e "$prefix/$file" ]; then
    echo "FAIL: $file was not installed"
    exit 1
  fi
done
grep -q '^Exec=velnor-update' "$prefix/share/applications/velnor-update.desktop" || {
  echo "FAIL: the desktop entry does not start velnor-update"; exit 1; }

# A settings folder of its own; COM1 names no device, so nothing real is opened.
mkdir -p "$work/config"
printf '[Ports]\nCOM1=%s/no-such-device\n' "$work" > "$work/config/Dovrel.conf"

cd "$work"
XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen "$prefix/bin/velnor-update" &
pid=$!
expected=$(readlink -f "$prefix/lib/libOstrelChs.so")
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
