#!/usr/bin/env bash
# Takes pictures of Velnor Update's windows, offscreen, against the simulated receiver: the main
# window idle, mid-transfer and complete, the completion box, the Port dialog and the About box;
# and the station window over a bench of eight simulated receivers.
# Builds what it needs first. The pictures go to build/screenshots/; the README shows the station
# window's from docs/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

ensure_packages
# A font with Chinese characters, for the Chinese pictures.
if ! dpkg-query -W -f='${Status}' fonts-wqy-microhei 2>/dev/null | grep -q 'install ok installed'; then
  as_root apt-get install -y -qq fonts-wqy-microhei
fi
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNOR_WITH_TESTS=OFF \
    -DVELNOR_WITH_BENCH=OFF >/dev/null
fi
cmake --build build --target velnor-screenshots velnor-station-screenshots velnor-receiver-sim \
  OstrelChs

export VELNOR_BIN_DIR="$PWD/build/bin"
QT_QPA_PLATFORM=offscreen build/bin/velnor-screenshots build/screenshots
QT_QPA_PLATFORM=offscreen build/bin/velnor-station-screenshots build/screenshots
# The Chinese windows, where a font with Chinese characters is installed.
if command -v fc-list >/dev/null && [ -n "$(fc-list :lang=zh 2>/dev/null)" ]; then
  QT_QPA_PLATFORM=offscreen build/bin/velnor-screenshots build/screenshots --chinese
  QT_QPA_PLATFORM=offscreen build/bin/velnor-station-screenshots build/screenshots --chinese
fi
echo "Pictures in build/screenshots/"
