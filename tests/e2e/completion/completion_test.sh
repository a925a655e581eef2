#!/usr/bin/env bash
# Runs the bash completion of velnor as bash-completion does, on a table of command lines.
#   completion_test.sh COMPLETION_FILE BIN_DIR
set -uo pipefail
completion=$1
bin_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ ! -f /usr/share/bash-completion/bash_completion ]; then
  echo "FAIL: bash-completion is not installed (Debian package bash-completion)"
  exit 1
fi
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$completion"
PATH=$bin_dir:$PATH

# The Ports group holds a device, a by-id link and entries whose text a shell would run if it
# evaluated them: the completion must hand them back as text and run nothing. A path with a line
# break in it would split into two words, a bogus COM99 among them: it is no word at all.
mkdir -p "$work/config" "$work/firmware" "$work/firmware-old"
touch "$work/afile"
cat >"$work/config/Dovrel.conf" <<CONF
[Ports]
COM1=/dev/pts/40
COM5="/dev/pts/4\nCOM99"
COM7=/dev/serial/by-id/usb-FTDI_A1-if00-port0
COM9=/dev/\$(touch $work/ran-dollar)
COM12=/dev/\`touch $work/ran-backtick\`
com3=/dev/ttyUSB3
CONF
export XDG_CONFIG_HOME=$work/config

failures=0
# complete LINE: COMPREPLY for LINE with the cursor at its end, one word a line, sorted.
complete_line() {
  COMP_LINE=$1
  COMP_POINT=${#COMP_LINE}
  read -r -a COMP_WORDS <<<"$COMP_LINE"
  if [[ $COMP_LINE == *" " ]]; then
    COMP_WORDS+=("")
  fi
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _velnor velnor "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}
# expect LINE WORD...: the completion of LINE is exactly these words.
expect() {
  local line=$1
  shift
  local got wanted
  got=$(complete_line "$line")
  wanted=$(printf '%s\n' "$@" | sed '/^$/d' | sort)
  if [ "$got" != "$wanted" ]; then
    echo "FAIL: \"$line\""
    echo "  expected: $(echo $wanted)"
    echo "  got:      $(echo $got)"
    failures=$((failures + 1))
  fi
}

expect "velnor " boards help identify ports station update
expect "velnor u" update
expect "velnor --" --help --version
expect "velnor help " boards identify ports station update
expect "velnor help p" ports
expect "velnor update --" --completion-timeout --expect-board --firmware --help --json --quiet --reply-timeout --trusted-key --wait
expect "velnor identify --" --firmware --help --json --trusted-key --wait
expect "velnor identify CO" COM1 COM5 COM7 COM9 COM12
expect "velnor update --expect-board " ""
expect "velnor ports --" --all --by-serial --help --json --slot --udev-rule
expect "velnor boards --j" --json
expect "velnor station --" --completion-timeout --config --expect-board --firmware --help --json --log --metrics --on-result --on-result-timeout --reply-timeout --tag --trusted-key --watch
expect "velnor station --tag " ""
expect "velnor station CO" COM1 COM5 COM7 COM9 COM12
# Values: seconds are the operator's to type; --firmware takes a folder.
expect "velnor update --wait " ""
expect "velnor update --reply-timeout=" ""
expect "velnor update --firmware $work/firm" "$work/firmware" "$work/firmware-old"
expect "velnor update --firmware=$work/firmware-" "$work/firmware-old"
expect "velnor update --trusted-key $work/af" "$work/afile"
# Ports: the COM names and the paths of the Ports group (the skipped com3 is none of them),
# after options too; commands without ports get none.
expect "velnor update CO" COM1 COM5 COM7 COM9 COM12
expect "velnor update --json COM1 COM" COM1 COM5 COM7 COM9 COM12
expect "velnor update /dev/serial/by-id/usb" /dev/serial/by-id/usb-FTDI_A1-if00-port0
expect "velnor update /dev/\$" '/dev/\$\(touch\ '"$work"'/ran-dollar\)'
expect "velnor update COM9" COM9
expect "velnor boards CO" ""
if [ -e "$work/ran-dollar" ] || [ -e "$work/ran-backtick" ]; then
  echo "FAIL: completing a port ran a command written in the settings file"
  failures=$((failures + 1))
fi
# Without a Ports group the fixed table's COM names whose device exists: none of the 160 is
# opened, so the answer is whatever exists here; each word is a COM name.
printf '[General]\nPortOfMonitor=COM1\n' >"$work/config/Dovrel.conf"
for word in $(complete_line "velnor update CO"); do
  [[ $word =~ ^COM[0-9]+$ ]] || { echo "FAIL: fixed table gave \"$word\""; failures=$((failures + 1)); }
done

if [ "$failures" -ne 0 ]; then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "every completion case passed"
