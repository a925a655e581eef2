#!/usr/bin/env bash
# Sets everything up on a Debian machine, builds, and starts Velnor Update.
#   scripts/run.sh          start the program (needs a display)
#   scripts/run.sh --demo   start the simulated receiver on a pseudo-terminal as COM1, then the program
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

ensure_packages
build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNOR_WITH_TESTS=OFF -DVELNOR_WITH_BENCH=OFF

echo "Built build/bin/velnor-update, build/bin/velnor, build/lib/libOstrelChs.so and build/bin/velnor-receiver-sim."
exec scripts/lib/start.sh "$@"
