#!/usr/bin/env bash
# The package's logrotate configuration: logrotate reads it without an error (-d), and, pointed
# at a folder of its own, rotates a station's log as the configuration says: the log renamed to
# .1, a new empty log by the same name and mode in its place, an empty log left alone.
#   logrotate_test.sh CONFIGURATION
set -uo pipefail
configuration=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! command -v logrotate >/dev/null && [ ! -x /usr/sbin/logrotate ]; then
  echo "FAIL: logrotate is not installed (Debian package logrotate)"
  exit 1
fi
PATH=$PATH:/usr/sbin

if ! said=$(logrotate -d -s "$work/state" "$configuration" 2>&1); then
  fail "logrotate -d refuses the configuration: $said"
fi
if grep -qi '^error' <<<"$said"; then
  fail "logrotate -d reports an error: $said"
fi
grep -q '^rotating pattern: /var/log/velnor/\*\.jsonl  weekly' <<<"$said" ||
  fail "the configuration does not rotate /var/log/velnor/*.jsonl weekly: $said"

# The same configuration on a folder of the test's own, rotated now (-f).
mkdir -p "$work/logs"
sed "s|/var/log/velnor/|$work/logs/|" "$configuration" >"$work/velnor"
printf '{"schema":3,"receiver":1}\n' >"$work/logs/bench-3.jsonl"
chmod 0640 "$work/logs/bench-3.jsonl"
: >"$work/logs/bench-4.jsonl"
if ! said=$(logrotate -f -s "$work/state" "$work/velnor" 2>&1); then
  fail "logrotate -f fails: $said"
fi
[ "$(cat "$work/logs/bench-3.jsonl.1" 2>/dev/null)" = '{"schema":3,"receiver":1}' ] ||
  fail "the log was not renamed to bench-3.jsonl.1: $(ls "$work/logs")"
[ -f "$work/logs/bench-3.jsonl" ] && [ ! -s "$work/logs/bench-3.jsonl" ] ||
  fail "no new empty log in the place of the one rotated: $(ls "$work/logs")"
[ "$(stat -c %a "$work/logs/bench-3.jsonl" 2>/dev/null)" = 640 ] ||
  fail "the new log does not have the mode of the one rotated"
[ ! -e "$work/logs/bench-4.jsonl.1" ] || fail "an empty log was rotated"

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "logrotate reads the configuration and rotates the station's logs as it says"
