#!/usr/bin/env bash
# Builds the Debian package build/velnor-update_<version>_<arch>.deb: installs what is missing
# (Debian 12), builds build/ as a release build (optimised; CPack strips the debugging sections
# from what it packs) and lets CPack's Debian generator pack the install rules, with the Depends
# computed by dpkg-shlibdeps. Prints the package's path as its last line.
#   scripts/package.sh
# Install it with: sudo apt install ./build/velnor-update_<version>_<arch>.deb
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
rm -f build/velnor-update_*.deb
(cd build && cpack -G DEB >/dev/null)
packages=(build/velnor-update_*.deb)
if [ ${#packages[@]} -ne 1 ] || [ ! -f "${packages[0]}" ]; then
  echo "package.sh: CPack made no package in build/ (or more than one)" >&2
  exit 1
fi
echo "${packages[0]}"
