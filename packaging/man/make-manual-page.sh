#!/usr/bin/env bash
# Writes one manual page from the program's own --help and --version, through help2man, so that
# the page cannot drift from what the program says of itself. Only what --help has no place for
# (files, environment, examples, see also) comes from the page's .h2m file beside this script.
#
#   make-manual-page.sh PROGRAM NAME_LINE EXTRA.h2m OUTPUT [--with-commands]
#
# --with-commands: PROGRAM has subcommands, listed under "Commands:" in its --help. Each one's
# own --help becomes a part of the COMMANDS section, and its usage line a line of the synopsis.
set -euo pipefail
program=$1
name_line=$2
extra=$3
output=$4
with_commands=${5:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
include=$work/page.h2m

# Roff for a piece of plain text on one line: hyphens as minus signs, so they copy as typed.
roff_text() {
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' <<<"$1"
}

: >"$include"
if [ "$with_commands" = --with-commands ]; then
  base=$(basename "$program")
  # The words in the first column of the "Commands:" block of the general help.
  mapfile -t commands < <("$program" --help |
    sed -n '/^Commands:/,/^$/{s/^  \([a-z][a-z0-9-]*\)\( .*\)\{0,1\}$/\1/p}')
  if [ ${#commands[@]} -eq 0 ]; then
    echo "make-manual-page.sh: $program --help lists no commands" >&2
    exit 1
  fi
  {
    echo "[SYNOPSIS]"
    for command in "${commands[@]}"; do
      usage=$("$program" "$command" --help | sed -n '1s/^Usage: //p')
      echo "\\fB$(roff_text "$base $command")\\fR$(roff_text "${usage#"$base $command"}")"
      echo ".br"
    done
    echo "\\fB$(roff_text "$base --version")\\fR"
    echo
    echo "[COMMANDS]"
    for command in "${commands[@]}"; do
      usage=$("$program" "$command" --help | sed -n '1s/^Usage: //p')
      echo ".SS \"$(roff_text "$usage")\""
      # help2man formats the command's help as it formats a program's; its body (everything
      # after DESCRIPTION) becomes this command's part, its sections turned into labels.
      help2man --no-info --no-discard-stderr --version-string=0 --name=x \
        --help-option="$command --help" "$program" |
        sed -n '/^\.SH DESCRIPTION/,${/^\.SH DESCRIPTION/d;p}' |
        sed -e 's/^\.SH \(.*\)$/.PP\n.B \1/' -e 's/^\.SS \(.*\)$/.PP\n.B \1/'
    done
    echo
  } >>"$include"
fi
# The .h2m file from its first section on: the lines before it are notes for its readers.
sed -n '/^\[/,$p' "$extra" >>"$include"

help2man --no-info --no-discard-stderr --name="$name_line" --include="$include" \
  --output="$output.tmp" "$program"
mv "$output.tmp" "$output"
