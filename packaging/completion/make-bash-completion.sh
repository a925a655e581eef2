#!/usr/bin/env bash
# Writes the bash completion of velnor from the program's own --help: the commands listed under
# "Commands:", each command's options with the value each takes, and which commands take ports.
# A command or an option added to the help is completed after the next build, with no list here
# to keep in step.
#
#   make-bash-completion.sh VELNOR TEMPLATE OUTPUT
set -euo pipefail
program=$1
template=$2
output=$3

# shellcheck source=help-words.sh
source "$(dirname "$0")/help-words.sh"

general_help=$("$program" --help)
mapfile -t commands < <(commands_of <<<"$general_help")
if [ ${#commands[@]} -eq 0 ]; then
  echo "make-bash-completion.sh: $program --help lists no commands" >&2
  exit 1
fi
mapfile -t general < <(options_of <<<"$general_help" | cut -d' ' -f1)

generated=$(mktemp)
trap 'rm -f "$generated"' EXIT
{
  echo "_velnor_commands=($(checked_words "${commands[@]}"))"
  echo "_velnor_general_options=($(checked_words "${general[@]}"))"
  port_commands=()
  echo "# The options of COMMAND into _velnor_options, the values they take into _velnor_values."
  echo "_velnor_command_options() {"
  echo "    _velnor_options=()"
  echo "    _velnor_values=()"
  echo "    case \$1 in"
  for command in "${commands[@]}"; do
    help=$("$program" "$command" --help)
    if sed -n 1p <<<"$help" | grep -q 'PORT'; then
      port_commands+=("$command")
    fi
    mapfile -t rows < <(options_of <<<"$help")
    names=()
    values=()
    for row in "${rows[@]}"; do
      read -r name value <<<"$row"
      names+=("$name")
      if [ -n "${value:-}" ]; then
        values+=("$name=$value")
      fi
    done
    echo "        $(checked_words "$command"))"
    echo "            _velnor_options=($(checked_words "${names[@]}"))"
    echo "            _velnor_values=($(checked_words "${values[@]}"))"
    echo "            ;;"
  done
  echo "        *) return 1 ;;"
  echo "    esac"
  echo "}"
  echo "_velnor_port_commands=($(checked_words "${port_commands[@]}"))"
} >"$generated"

# The template with its marker line replaced by the generated words.
sed -e "/^# @VELNOR_GENERATED_WORDS@$/{r $generated" -e 'd}' "$template" >"$output.tmp"
mv "$output.tmp" "$output"
