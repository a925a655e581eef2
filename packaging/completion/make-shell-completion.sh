#!/usr/bin/env bash
# Writes the zsh or the fish completion of velnor from the program's own --help, as the bash one
# is written: the commands, each command's options and the value each takes, and which commands
# take ports. Port names come from `velnor ports --names` at each completion and are offered as
# plain words: neither shell evaluates them.
#
#   make-shell-completion.sh zsh|fish VELNOR OUTPUT
set -euo pipefail
shell=$1
program=$2
output=$3

# shellcheck source=help-words.sh
source "$(dirname "$0")/help-words.sh"

general_help=$("$program" --help)
mapfile -t commands < <(commands_of <<<"$general_help")
if [ ${#commands[@]} -eq 0 ]; then
  echo "make-shell-completion.sh: $program --help lists no commands" >&2
  exit 1
fi
mapfile -t general < <(options_of <<<"$general_help" | cut -d' ' -f1)
checked_words "${commands[@]}" "${general[@]}" >/dev/null

# For one command: its options as "NAME VALUE" lines (VALUE empty when it takes none), and
# whether it takes ports (its usage line names PORT).
command_options() { options_of <<<"$("$program" "$1" --help)"; }
takes_ports() { "$program" "$1" --help | sed -n 1p | grep -q 'PORT'; }

# zsh: one _arguments entry per option: the value's completion by its kind.
zsh_entry() {
  local name=$1 value=${2:-}
  checked_words "$name" $value >/dev/null
  case $value in
    "") echo "'$name'" ;;
    DIR) echo "'$name:${value,,}:_files -/'" ;;
    FILE | PATH) echo "'$name:${value,,}:_files'" ;;
    PORT) echo "'$name:port:_velnor_ports'" ;;
    *) echo "'$name:${value,,}: '" ;;
  esac
}

write_zsh() {
  echo "#compdef velnor"
  echo "# zsh completion for velnor, the command-line updater of Velnor Update. Written at build"
  echo "# time from velnor's own --help; port names come from \`velnor ports --names\`."
  echo
  echo "_velnor_ports() {"
  echo "    local -a names"
  echo "    names=(\${(f)\"\$(\${_velnor_program:-velnor} ports --names 2>/dev/null)\"})"
  echo "    compadd -a names"
  echo "}"
  echo
  echo "_velnor() {"
  echo "    local -a commands general"
  echo "    commands=($(checked_words "${commands[@]}"))"
  echo "    general=($(checked_words "${general[@]}"))"
  echo "    if (( CURRENT == 2 )); then"
  echo "        if [[ \$PREFIX == -* ]]; then compadd -a general; else compadd -a commands; compadd help; fi"
  echo "        return"
  echo "    fi"
  echo "    local command=\${words[2]} _velnor_program=\${words[1]}"
  echo "    (( CURRENT-- ))"
  echo "    shift words"
  echo "    case \$command in"
  echo "        help) (( CURRENT == 2 )) && compadd -a commands ;;"
  local command row name value entries
  for command in "${commands[@]}"; do
    entries=()
    while read -r name value; do
      [ -n "$name" ] || continue
      entries+=("$(zsh_entry "$name" "$value")")
    done < <(command_options "$command")
    if takes_ports "$command"; then
      entries+=("'*:port:_velnor_ports'")
    fi
    echo "        $command) _arguments ${entries[*]} ;;"
  done
  echo "    esac"
  echo "}"
  echo
  echo "_velnor \"\$@\""
}

# fish: one `complete` line per option, scoped to its command.
write_fish() {
  echo "# fish completion for velnor, the command-line updater of Velnor Update. Written at build"
  echo "# time from velnor's own --help; port names come from \`velnor ports --names\`."
  echo
  echo "function __velnor_ports"
  echo "    command velnor ports --names 2>/dev/null"
  echo "end"
  echo
  echo "complete -c velnor -f"
  echo "complete -c velnor -n __fish_use_subcommand -a '$(checked_words "${commands[@]}") help'"
  local option
  for option in "${general[@]}"; do
    if [[ $option == --* ]]; then
      echo "complete -c velnor -n __fish_use_subcommand -l ${option#--}"
    else
      echo "complete -c velnor -n __fish_use_subcommand -s ${option#-}"
    fi
  done
  echo "complete -c velnor -n '__fish_seen_subcommand_from help' -a '$(checked_words "${commands[@]}")'"
  local command name value flag scope
  for command in "${commands[@]}"; do
    scope="-n '__fish_seen_subcommand_from $command'"
    while read -r name value; do
      [ -n "$name" ] || continue
      checked_words "$name" $value >/dev/null
      if [[ $name == --* ]]; then flag="-l ${name#--}"; else flag="-s ${name#-}"; fi
      case ${value:-} in
        "") echo "complete -c velnor $scope $flag" ;;
        DIR) echo "complete -c velnor $scope $flag -x -a '(__fish_complete_directories)'" ;;
        FILE | PATH) echo "complete -c velnor $scope $flag -r -F" ;;
        PORT) echo "complete -c velnor $scope $flag -x -a '(__velnor_ports)'" ;;
        *) echo "complete -c velnor $scope $flag -x" ;;
      esac
    done < <(command_options "$command")
    if takes_ports "$command"; then
      echo "complete -c velnor $scope -a '(__velnor_ports)'"
    fi
  done
}

case $shell in
  zsh) write_zsh >"$output.tmp" ;;
  fish) write_fish >"$output.tmp" ;;
  *)
    echo "make-shell-completion.sh: zsh or fish, not $shell" >&2
    exit 2
    ;;
esac
mv "$output.tmp" "$output"
