#!/usr/bin/env bash
# The station's unit template as systemd reads it, in a root of its own with the system's targets
# and the built velnor as /usr/bin/velnor: systemd-analyze verify says nothing at all of it, and
# systemd-analyze security still rates it "OK".
#   station_unit_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root/lib/systemd/system" "$root/etc/velnor/station" "$root/usr/bin"
cp -a /lib/systemd/system/*.target /lib/systemd/system/*.slice "$root/lib/systemd/system/"
cp "$source_dir/packaging/systemd/velnor-station@.service" "$root/lib/systemd/system/"
cp "$build_dir/velnor" "$root/usr/bin/velnor"
unit=$root/lib/systemd/system/velnor-station@bench-3.service
if ! said=$(systemd-analyze verify --man=no --root="$root" "$unit" 2>&1) || [ -n "$said" ]; then
  echo "FAIL: systemd-analyze verify: $said"
  exit 1
fi
exposure=$(systemd-analyze security --offline=yes --root="$root" "$unit" 2>&1 | tail -1)
echo "$exposure"
if [[ $exposure != *" OK "* ]]; then
  echo "FAIL: systemd-analyze security rates the unit: $exposure"
  exit 1
fi
echo "velnor-station@.service: verified"
