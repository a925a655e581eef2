#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh built, without installing it: its files, its
# Depends (computed from the programs), lintian (no error), the AppStream metainfo and the
# desktop entry, the manual pages against the programs' help, and the unpacked programs: velnor
# --version and velnor boards run, and the window loads its language library from the package's
# tree (tests/e2e/install/install_test.sh).
#   scripts/check-package.sh [PACKAGE]    (default: the one package in build/)
set -euo pipefail
cd "$(dirname "$0")/.."

deb=${1:-}
if [ -z "$deb" ]; then
  packages=(build/velnor-update_*.deb)
  deb=${packages[0]}
fi
if [ ! -f "$deb" ]; then
  echo "check-package.sh: no package $deb; build it with scripts/package.sh" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

echo "-- $deb"
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "velnor-update_${version}_${arch}.deb" ] ||
  fail "the file name is not velnor-update_${version}_${arch}.deb"

echo "-- contents"
expected_files=(
  usr/bin/velnor
  usr/bin/velnor-receiver-sim
  usr/bin/velnor-station
  usr/bin/velnor-update
  usr/lib/velnor-update/bin/velnor-update
  usr/lib/velnor-update/lib/libOstrelChs.so
  usr/share/applications/velnor-station.desktop
  usr/share/applications/velnor-update.desktop
  usr/share/bash-completion/completions/velnor
  usr/share/fish/vendor_completions.d/velnor.fish
  usr/share/zsh/vendor-completions/_velnor
  usr/share/doc/velnor-update/README.md
  usr/share/doc/velnor-update/changelog.gz
  usr/share/doc/velnor-update/cli.md
  usr/share/doc/velnor-update/copyright
  usr/share/icons/hicolor/16x16/apps/velnor-update.png
  usr/share/icons/hicolor/32x32/apps/velnor-update.png
  usr/share/icons/hicolor/48x48/apps/velnor-update.png
  usr/share/man/man1/velnor-receiver-sim.1.gz
  usr/share/man/man1/velnor-station.1.gz
  usr/share/man/man1/velnor-update.1.gz
  usr/share/man/man1/velnor.1.gz
  usr/share/metainfo/com.dovrel.VelnorUpdate.metainfo.xml
)
# Every file and link of the package, none more and none less.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort >"$work/files"
printf '%s\n' "${expected_files[@]}" | sort >"$work/expected"
if ! diff -u "$work/expected" "$work/files" >"$work/files.diff"; then
  fail "the package's files differ from the expected ones (- missing, + not expected):"
  sed -n '3,$p' "$work/files.diff" | grep '^[-+]'
fi

echo "-- Depends"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Computed from the programs: the C++ run-time, the Qt 6 libraries and libsodium they link, with
# versions.
for library in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6gui6 libsodium23; do
  grep -Eq "(^|, )${library//+/\\+} \(>= [^)]+\)" <<<"$depends" ||
    fail "Depends lacks $library (>= ...)"
done

echo "-- lintian"
if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb"; then
  fail "lintian reports errors or warnings"
fi

dpkg-deb -x "$deb" "$work/root"
usr=$work/root/usr

echo "-- licence"
grep -q '^License: Expat$' "$usr/share/doc/velnor-update/copyright" ||
  fail "the copyright file states no MIT (Expat) licence"
grep -q '^Copyright: .*the Velnor Update developers$' "$usr/share/doc/velnor-update/copyright" ||
  fail "the copyright file names no holder"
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
for program in velnor velnor-update velnor-receiver-sim; do
  line=$("$usr/bin/$program" --version) || fail "$program --version failed"
  [[ $line == "$program $version"* ]] || fail "$program --version says \"$line\", not $version"
  echo "$line"
done
if boards=$("$usr/bin/velnor" boards); then
  grep -q 1903 <<<"$boards" || fail "velnor boards lists no board 1903"
  echo "velnor boards: $(wc -l <<<"$boards") lines"
else
  fail "velnor boards failed"
fi
QT_QPA_PLATFORM=offscreen bash tests/e2e/install/install_test.sh --installed "$usr" ||
  fail "the unpacked window program"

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
  echo "The package has $failures fault(s)."
  exit 1
fi
echo "The package is sound: $deb"
