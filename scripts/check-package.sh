#!/usr/bin/env bash
# Checks the Debian packages that scripts/package.sh built, without installing them: each one's
# files, its Depends (computed from its programs; the command line's pulls no Qt Widgets and no
# GUI library), installing and removing it alone and together in a scratch dpkg database, lintian (no error, no warning), the AppStream metainfo and the desktop entry, the
# manual pages against the programs' help, and the unpacked programs: velnor --version and velnor
# boards run from the command line's package alone, and the window loads its language library
# from the tree of both packages unpacked together (tests/e2e/install/install_test.sh).
#   scripts/check-package.sh [FOLDER]    (default: build/)
set -euo pipefail
cd "$(dirname "$0")/.."

folder=${1:-build}
version=$(sed -n 's/^project(VelnorUpdate VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
cli_deb=$folder/velnor_${version}_${arch}.deb
window_deb=$folder/velnor-update_${version}_${arch}.deb
station_deb=$folder/velnor-station_${version}_${arch}.deb
for deb in "$cli_deb" "$window_deb" "$station_deb"; do
  if [ ! -f "$deb" ]; then
    echo "check-package.sh: no package $deb; build it with scripts/package.sh" >&2
    exit 1
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Every file and link of package $1, none more and none less than the rest of the arguments.
check_contents() {
  local deb=$1 name
  shift
  name=$(basename "$deb" .deb)
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort >"$work/$name.files"
  printf '%s\n' "$@" | sort >"$work/$name.expected"
  if ! diff -u "$work/$name.expected" "$work/$name.files" >"$work/$name.diff"; then
    fail "$name: the files differ from the expected ones (- missing, + not expected):"
    sed -n '3,$p' "$work/$name.diff" | grep '^[-+]'
  fi
}

echo "-- contents"
check_contents "$cli_deb" \
  usr/bin/velnor \
  usr/bin/velnor-receiver-sim \
  usr/share/bash-completion/completions/velnor \
  usr/share/fish/vendor_completions.d/velnor.fish \
  usr/share/zsh/vendor-completions/_velnor \
  usr/share/doc/velnor/README.md \
  usr/share/doc/velnor/changelog.gz \
  usr/share/doc/velnor/cli.md \
  usr/share/doc/velnor/copyright \
  usr/share/doc/velnor/examples/station.conf \
  usr/lib/systemd/system/velnor-station@.service \
  usr/lib/sysusers.d/velnor.conf \
  usr/share/man/man1/velnor-receiver-sim.1.gz \
  usr/share/man/man1/velnor.1.gz
check_contents "$window_deb" \
  usr/bin/velnor-update \
  usr/lib/velnor-update/bin/velnor-update \
  usr/lib/velnor-update/lib/libOstrelChs.so \
  usr/share/applications/velnor-update.desktop \
  usr/share/doc/velnor-update/README.md \
  usr/share/doc/velnor-update/changelog.gz \
  usr/share/doc/velnor-update/copyright \
  usr/share/icons/hicolor/16x16/apps/velnor-update.png \
  usr/share/icons/hicolor/32x32/apps/velnor-update.png \
  usr/share/icons/hicolor/48x48/apps/velnor-update.png \
  usr/share/man/man1/velnor-update.1.gz \
  usr/share/metainfo/com.dovrel.VelnorUpdate.metainfo.xml
check_contents "$station_deb" \
  usr/bin/velnor-station \
  usr/share/applications/velnor-station.desktop \
  usr/share/doc/velnor-station/README.md \
  usr/share/doc/velnor-station/changelog.gz \
  usr/share/doc/velnor-station/copyright \
  usr/share/icons/hicolor/16x16/apps/velnor-station.png \
  usr/share/icons/hicolor/32x32/apps/velnor-station.png \
  usr/share/icons/hicolor/48x48/apps/velnor-station.png \
  usr/share/man/man1/velnor-station.1.gz

echo "-- Depends"
# Computed from the programs, with versions: the C++ run-time, Qt 6 Core (the settings) and
# libsodium in both; Qt's GUI and Widgets in the window's alone.
requires() {
  local deb=$1 depends library
  shift
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "$(basename "$deb"): Depends: $depends"
  for library in "$@"; do
    grep -Eq "(^|, )${library//+/\\+} \(>= [^)]+\)" <<<"$depends" ||
      fail "$(basename "$deb"): Depends lacks $library (>= ...)"
  done
}
requires "$cli_deb" libc6 libstdc++6 libqt6core6 libsodium23 libmicrohttpd12
# sd_notify (the station as a service) is as old as libsystemd0 itself: no version is asked.
grep -Eq "(^|, )libsystemd0( |,|$)" <<<"$(dpkg-deb -f "$cli_deb" Depends)" ||
  fail "$(basename "$cli_deb"): Depends lacks libsystemd0"
requires "$window_deb" libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6gui6 libsodium23
requires "$station_deb" libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6gui6 libqt6multimedia6 \
  libsodium23
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
for library in libqt6widgets6 libqt6gui6 libqt6opengl6 libgl1 libx11-6 libxcb1 libfontconfig1; do
  if grep -q "$library" <<<"$cli_depends"; then
    fail "the command line's package pulls $library"
  fi
done
# The command line's programs link no GUI library whatever the Depends say.
dpkg-deb -x "$cli_deb" "$work/cli"
for program in velnor velnor-receiver-sim; do
  if readelf -dW "$work/cli/usr/bin/$program" | grep -Eq 'NEEDED.*(Qt6Gui|Qt6Widgets|libGL|libX11|libxcb)'; then
    fail "$program links a GUI library"
  fi
done
[ "$(dpkg-deb -f "$cli_deb" Breaks)" = "velnor-update (<< $version)" ] ||
  fail "velnor does not break the velnor-update before it, which held its files"
[ "$(dpkg-deb -f "$cli_deb" Replaces)" = "velnor-update (<< $version)" ] ||
  fail "velnor does not replace the velnor-update before it, which held its files"

echo "-- installed and removed, alone and together"
# In a scratch dpkg database of its own (dpkg --root), so nothing is installed into this machine:
# each package alone, then both; every one removed leaves no file behind. Their dependencies are
# this machine's to meet, so they are not asked for here.
scratch_dpkg() {
  dpkg --root="$1" --force-depends --force-script-chrootless "${@:2}" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log"; return 1; }
}
new_root() {
  rm -rf "$1"
  mkdir -p "$1/var/lib/dpkg/updates" "$1/var/lib/dpkg/info" "$1/etc"
  touch "$1/var/lib/dpkg/status"
}
# What a removal left, but the dpkg database and the user velnor's entries (a package never
# removes the users it made).
left_behind() {
  find "$1" -mindepth 1 -not -path "$1/var" -not -path "$1/var/lib" -not -path "$1/var/lib/dpkg*" \
    -not -path "$1/etc" -not -regex "$1/etc/\(passwd\|group\|shadow\|gshadow\|\.pwd\.lock\)-?"
}
for packages in velnor velnor-update velnor-station "velnor velnor-update velnor-station"; do
  root=$work/dpkg-root
  new_root "$root"
  debs=()
  for package in $packages; do
    debs+=("$folder/${package}_${version}_${arch}.deb")
  done
  # shellcheck disable=SC2086
  scratch_dpkg "$root" -i "${debs[@]}" || fail "$packages could not be installed"
  if [[ " $packages " == *" velnor "* ]]; then
    # Its configuration made the user the station services run as, in the root it went into.
    grep -q '^velnor:x:[0-9]*:[0-9]*:Velnor station:/nonexistent:' "$root/etc/passwd" ||
      fail "installing velnor made no user velnor: $(cat "$root/etc/passwd" 2>&1)"
  fi
  if [[ " $packages " == *" velnor "* ]]; then
    # Installed again over itself, as an upgrade is: prerm upgrade, then postinst configure with
    # the version before (the running stations are restarted, none here).
    scratch_dpkg "$root" -i "$cli_deb" || fail "velnor could not be upgraded over itself"
  fi
  # shellcheck disable=SC2086
  if scratch_dpkg "$root" --purge $packages; then
    if [ -n "$(left_behind "$root")" ]; then
      fail "removing $packages left files behind: $(left_behind "$root" | head -3)"
    else
      echo "$packages: installed and removed"
    fi
  else
    fail "$packages could not be removed"
  fi
done
# Over the single velnor-update package of 6.6.0, which held the command line's files too: the
# new velnor takes them over (Replaces) instead of failing on a file another package owns.
new_root "$root"
old=$work/old-velnor-update
mkdir -p "$old/DEBIAN" "$old/usr/bin"
printf 'Package: velnor-update\nVersion: 6.6.0\nArchitecture: %s\nMaintainer: test <test@example.invalid>\nDescription: the single package before the roles\n' \
  "$arch" >"$old/DEBIAN/control"
cp "$work/cli/usr/bin/velnor" "$old/usr/bin/velnor"
dpkg-deb --build --root-owner-group "$old" "$work/old.deb" >/dev/null
# (apt deconfigures the package a new one breaks by itself; dpkg alone is told to.)
if scratch_dpkg "$root" -i "$work/old.deb" &&
  scratch_dpkg "$root" --auto-deconfigure -i "$cli_deb" "$window_deb" "$station_deb" &&
  [ "$(dpkg --root="$root" -S /usr/bin/velnor | cut -d: -f1)" = velnor ]; then
  echo "velnor and velnor-update installed over the velnor-update of 6.6.0"
else
  fail "velnor and velnor-update do not install over the velnor-update of 6.6.0"
fi

echo "-- the station's service"
# The maintainer scripts that restart the running stations on an upgrade and stop them on
# removal, as sh reads them.
dpkg-deb -e "$cli_deb" "$work/cli-control"
for script in postinst prerm postrm; do
  if [ ! -x "$work/cli-control/$script" ]; then
    fail "velnor has no $script"
  elif ! sh -n "$work/cli-control/$script"; then
    fail "velnor's $script is no sound shell script"
  fi
done
grep -q "deb-systemd-invoke try-restart 'velnor-station@\*.service'" "$work/cli-control/postinst" ||
  fail "velnor's postinst does not restart the running stations on an upgrade"
grep -q "deb-systemd-invoke stop 'velnor-station@\*.service'" "$work/cli-control/prerm" ||
  fail "velnor's prerm does not stop the running stations on removal"
# The unit template as systemd reads it, in a root of its own with the package's files and the
# system's targets: no warning at all, and the exposure systemd-analyze rates it.
unit_root=$work/unit-root
mkdir -p "$unit_root/lib/systemd/system" "$unit_root/etc/velnor/station"
cp -a /lib/systemd/system/*.target /lib/systemd/system/*.slice "$unit_root/lib/systemd/system/"
dpkg-deb -x "$cli_deb" "$unit_root"
unit=$unit_root/usr/lib/systemd/system/velnor-station@.service
cp "$unit" "$unit_root/lib/systemd/system/"
if ! said=$(systemd-analyze verify --man=no --root="$unit_root" \
    "$unit_root/lib/systemd/system/velnor-station@bench-3.service" 2>&1) || [ -n "$said" ]; then
  fail "systemd-analyze verify: $said"
fi
grep -q '^ExecStart=/usr/bin/velnor station --config /etc/velnor/station/%i.conf ' "$unit" ||
  fail "the unit does not run velnor station with /etc/velnor/station/NAME.conf"
grep -q '^User=velnor$' "$unit" || fail "the unit does not run as the user velnor"
grep -q '^SupplementaryGroups=dialout$' "$unit" || fail "the unit's user is not in dialout"
exposure=$(systemd-analyze security --offline=yes --root="$unit_root" \
  "$unit_root/lib/systemd/system/velnor-station@bench-3.service" 2>&1 | tail -1)
echo "$exposure"
[[ $exposure == *" OK "* ]] || fail "systemd-analyze security rates the unit: $exposure"

echo "-- lintian"
for deb in "$cli_deb" "$window_deb" "$station_deb"; do
  if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb"; then
    fail "lintian reports errors or warnings on $(basename "$deb")"
  fi
done

# The packages unpacked into one tree, as they are installed together.
dpkg-deb -x "$cli_deb" "$work/root"
dpkg-deb -x "$window_deb" "$work/root"
dpkg-deb -x "$station_deb" "$work/root"
usr=$work/root/usr

echo "-- licence"
for doc in velnor velnor-update velnor-station; do
  grep -q '^License: Expat$' "$usr/share/doc/$doc/copyright" ||
    fail "the copyright file of $doc states no MIT (Expat) licence"
  grep -q '^Copyright: .*the Velnor Update developers$' "$usr/share/doc/$doc/copyright" ||
    fail "the copyright file of $doc names no holder"
done
grep -q '<project_license>MIT</project_license>' \
  "$usr/share/metainfo/com.dovrel.VelnorUpdate.metainfo.xml" || fail "the metainfo states no licence"

echo "-- hardening"
# Each program as dpkg-buildflags' hardening makes it: position-independent, full RELRO with
# immediate binding, the stack protector and fortified functions in use.
for program in usr/bin/velnor usr/bin/velnor-receiver-sim usr/bin/velnor-station \
  usr/lib/velnor-update/bin/velnor-update; do
  file=$work/root/$program
  readelf -h "$file" | grep -q 'Type: *DYN' || fail "$program is not position-independent"
  readelf -lW "$file" | grep -q GNU_RELRO || fail "$program has no RELRO"
  readelf -dW "$file" | grep -Eq 'BIND_NOW|FLAGS_1.*NOW' || fail "$program does not bind at once"
  symbols=$(readelf -sW --dyn-syms "$file")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
  grep -Eq '__[a-z_]+_chk(@|$| )' <<<"$symbols" || fail "$program uses no fortified function"
  echo "$program: PIE, RELRO, BIND_NOW, stack protector, fortified"
done

echo "-- AppStream metainfo and desktop entry"
appstreamcli validate --no-net "$usr/share/metainfo/com.dovrel.VelnorUpdate.metainfo.xml" ||
  fail "appstreamcli validate"
for entry in velnor-update velnor-station; do
  desktop-file-validate "$usr/share/applications/$entry.desktop" ||
    fail "desktop-file-validate $entry"
done

echo "-- the unpacked programs"
# A settings folder of their own: nothing here reads the machine's ports.
mkdir -p "$work/config"
printf '[Ports]\n' >"$work/config/Dovrel.conf"
export XDG_CONFIG_HOME=$work/config
for program in velnor velnor-receiver-sim; do
  # From the command line's package alone.
  line=$("$work/cli/usr/bin/$program" --version) || fail "$program --version failed"
  [[ $line == "$program $version"* ]] || fail "$program --version says \"$line\", not $version"
  echo "$line"
done
for program in velnor-update; do
  line=$("$usr/bin/$program" --version) || fail "$program --version failed"
  [[ $line == "$program $version"* ]] || fail "$program --version says \"$line\", not $version"
  echo "$line"
done
if boards=$("$work/cli/usr/bin/velnor" boards); then
  grep -q 1903 <<<"$boards" || fail "velnor boards lists no board 1903"
  echo "velnor boards: $(wc -l <<<"$boards") lines"
else
  fail "velnor boards failed"
fi
QT_QPA_PLATFORM=offscreen bash tests/e2e/install/install_test.sh --installed "$usr" ||
  fail "the unpacked window program"

echo "-- a line PC: the command line's package alone, a station run as its service runs it"
# The unit's own command line (--config, --log), as an unprivileged user (nobody stands for the
# unit's user velnor, which this machine does not have), with the programs of the command line's
# package alone, against a simulated receiver run by that user: its plain lines, a scrape of its
# metrics, and a stop by SIGTERM with the record kept.
pc=$work/line-pc
mkdir -p "$pc/config" "$pc/log"
chmod 755 "$work" "$pc" "$pc/config"
chown nobody "$pc/log"
bin=$work/cli/usr/bin
# setpriv runs the program itself as the user (no process between that would take the signal).
as_unit_user() {
  XDG_CONFIG_HOME=$pc/config exec setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"
}
as_unit_user "$bin/velnor-receiver-sim" --board 1903 --link "$pc/log/receiver" >"$pc/sim.out" 2>&1 &
sim=$!
printf '[Ports]\nCOM1=%s\n' "$pc/log/receiver" >"$pc/config/Dovrel.conf"
sed -e 's|^Port=.*||' -e 's|^Metrics=.*|Metrics=127.0.0.1:0|' \
  "$work/cli/usr/share/doc/velnor/examples/station.conf" >"$pc/bench-3.conf"
printf 'Port=COM1\nTag=line=B\n' >>"$pc/bench-3.conf"
for _ in $(seq 1 50); do [ -e "$pc/log/receiver" ] && break; sleep 0.1; done
as_unit_user "$bin/velnor" station --config "$pc/bench-3.conf" --log "$pc/log/bench-3.jsonl" \
  >"$pc/out" 2>"$pc/err" &
station=$!
for _ in $(seq 1 600); do [ -s "$pc/log/bench-3.jsonl" ] && break; sleep 0.1; done
metrics_port=$(sed -n 's|.*metrics at http://127\.0\.0\.1:\([0-9]*\)/metrics.*|\1|p' "$pc/out" "$pc/err" | head -1)
scraped=
if [ -n "$metrics_port" ] && exec 3<>"/dev/tcp/127.0.0.1/$metrics_port"; then
  printf 'GET /metrics HTTP/1.0\r\n\r\n' >&3
  scraped=$(sed '1,/^\r$/d' <&3)
  exec 3>&-
fi
kill -TERM "$station" 2>/dev/null || true
station_status=0
wait "$station" || station_status=$?
kill -TERM "$sim" 2>/dev/null || true
wait "$sim" 2>/dev/null || true
if ! grep -q '"result":"completed"' "$pc/log/bench-3.jsonl" 2>/dev/null; then
  fail "the station as its service runs it recorded no completed update: $(cat "$pc/err")"
elif ! grep -q '"tags":{"line":"B"}' "$pc/log/bench-3.jsonl"; then
  fail "the configuration's Tag did not reach the record"
elif ! grep -q 'velnor_station_updates_total{port="COM1",board="1903",result="completed"} 1' <<<"$scraped"; then
  fail "the metrics scraped do not count the update: $scraped"
elif ! promtool check metrics <<<"$scraped" >/dev/null 2>&1; then
  fail "promtool check metrics refuses the scrape"
elif [ "$station_status" -ne 0 ]; then
  fail "the station ended with status $station_status on SIGTERM: $(cat "$pc/err")"
elif grep -q $'\r' "$pc/out" || ! grep -Eq '^[0-9]{2}:[0-9]{2}:[0-9]{2} PASS' "$pc/out" "$pc/err"; then
  fail "the station's lines on a pipe are not plain timed lines: $(cat "$pc/out")"
else
  echo "as nobody: configuration read, receiver updated and recorded, metrics scraped, SIGTERM"
fi

echo "-- manual pages"
# Each command the general help lists has its part in velnor(1).
for command in $("$usr/bin/velnor" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z0-9-]*\).*/\1/p'); do
  zcat "$usr/share/man/man1/velnor.1.gz" | grep -q "^\.SS \"velnor $command" ||
    fail "velnor(1) has no part for velnor $command"
done
for page in velnor velnor-update velnor-receiver-sim velnor-station; do
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$usr/share/man/man1/$page.1.gz" 2>"$work/man.err" >/dev/null ||
      [ -s "$work/man.err" ]; then
    fail "man reports on $page(1): $(cat "$work/man.err")"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "The packages have $failures fault(s)."
  exit 1
fi
echo "The packages are sound: $cli_deb $window_deb $station_deb"
