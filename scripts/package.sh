#!/usr/bin/env bash
# Builds the Debian packages, one by role: build/velnor_<version>_<arch>.deb (the command line and
# the simulated receiver) and build/velnor-update_<version>_<arch>.deb (the update window). It
# installs what is missing (Debian 12), builds build/ as a release build (optimised; CPack strips
# the debugging sections from what it packs) and lets CPack's Debian generator pack the install
# rules, with the Depends computed by dpkg-shlibdeps. Prints the packages' paths, one a line.
#   scripts/package.sh
# Install with: sudo apt install ./build/velnor_<version>_<arch>.deb (and the window's, where
# there is a desktop)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

ensure_packages
# The dates in the package (changelog, release, manual pages) are the last commit's, so that the
# same commit packs the same files.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi
# The same tree and build type as scripts/test.sh, so that the package reuses its build.
build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNOR_WITH_APP=ON -DVELNOR_SANITIZE= \
  -DVELNOR_FUZZ=OFF
rm -f build/*.deb
(cd build && cpack -G DEB >/dev/null)
version=$(sed -n 's/^project(VelnorUpdate VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
for package in velnor velnor-update velnor-station; do
  deb=build/${package}_${version}_${arch}.deb
  if [ ! -f "$deb" ]; then
    echo "package.sh: CPack made no $deb" >&2
    exit 1
  fi
  echo "$deb"
done
