#!/usr/bin/env bash
# The fish completion of velnor, run by fish itself (`complete -C`) on a table of command lines,
# and the zsh completion read by zsh: the words each offers come from velnor's own help and
# Ports group, and nothing the settings file holds is run.
#   shell_completion_test.sh FISH_FILE ZSH_FILE BIN_DIR
set -uo pipefail
fish_file=$1
zsh_file=$2
bin_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

for shell in fish zsh; do
  if ! command -v "$shell" >/dev/null; then
    echo "FAIL: $shell is not installed (Debian package $shell)"
    exit 1
  fi
done

mkdir -p "$work/config"
cat >"$work/config/Dovrel.conf" <<CONF
[Ports]
COM1=/dev/pts/40
COM9=/dev/\$(touch $work/ran-dollar)
COM12=/dev/\`touch $work/ran-backtick\`
CONF
export XDG_CONFIG_HOME=$work/config
export PATH=$bin_dir:$PATH

# fish_words LINE: the candidates fish offers for LINE, one a line, sorted.
fish_words() {
  fish --no-config -c "source $(printf '%q' "$fish_file"); complete -C $(printf '%q' "$1")" |
    cut -f1 | sort
}

expect_fish() {
  local line=$1
  shift
  local got expected
  got=$(fish_words "$line")
  expected=$(printf '%s\n' "$@" | sort)
  if [ "$got" != "$expected" ]; then
    echo "FAIL: fish, \"$line\": expected [$(echo $expected)], got [$(echo $got)]"
    failures=$((failures + 1))
  fi
}

expect_fish "velnor up" update
expect_fish "velnor st" station
expect_fish "velnor help bo" boards
expect_fish "velnor update --tr" --trusted-key
expect_fish "velnor station --w" --watch
expect_fish "velnor ports --a" --all
expect_fish "velnor update CO" COM1 COM9 COM12
expect_fish "velnor update /dev/pts/4" /dev/pts/40
for ran in ran-dollar ran-backtick; do
  if [ -e "$work/$ran" ]; then
    echo "FAIL: fish ran what the settings file holds ($ran)"
    failures=$((failures + 1))
  fi
done

if ! zsh -n "$zsh_file"; then
  echo "FAIL: zsh cannot read $zsh_file"
  failures=$((failures + 1))
fi
# Loaded as zsh loads a completion function: it defines _velnor and _velnor_ports and runs
# nothing else outside a completion.
defined=$(zsh -f -c "_velnor() { :; }; source $(printf '%q' "$zsh_file") 2>&1; whence -w _velnor _velnor_ports")
if [ "$defined" != $'_velnor: function\n_velnor_ports: function' ]; then
  echo "FAIL: zsh: the completion does not define its functions: $defined"
  failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "fish and zsh completion: every case passed"
