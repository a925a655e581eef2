# Reading velnor's own --help for the completions: sourced by the scripts that write them.

# The options of one help text, one a line as "OPTION VALUE" (VALUE empty when it takes none):
# "  -q, --quiet   ..." gives "-q" and "--quiet", "  --wait SECONDS   ..." gives "--wait SECONDS",
# "  --tag KEY=VALUE   ..." gives "--tag KEY=VALUE".
options_of() {
  sed -n -E 's/^  (-[a-zA-Z]), (--[a-z][a-z0-9-]*)( [A-Z][A-Z_.=]*)?( .*)?$/\1\3\n\2\3/p
             s/^  (--[a-z][a-z0-9-]*)( [A-Z][A-Z_.=]*)?( .*)?$/\1\2/p'
}

# The words, space-separated: only letters, digits and the marks of option names may reach a
# completion script.
checked_words() {
  local word
  for word in "$@"; do
    if [[ ! $word =~ ^[A-Za-z0-9_.=-]+$ ]]; then
      echo "completion: unexpected word in the help: $word" >&2
      exit 1
    fi
  done
  echo "$*"
}

# The commands listed under "Commands:" in the general help, one a line.
commands_of() {
  sed -n '/^Commands:/,/^$/{s/^  \([a-z][a-z0-9-]*\)\( .*\)\{0,1\}$/\1/p}'
}
