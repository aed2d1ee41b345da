# SPDX-License-Identifier: MIT
# Sourced by the shell scripts that read cmake/targets.txt, the table of
# targets:
#   targets [<field>=<value> | <field>!=<value>]...  the names of the targets
#                                                   whose fields match, in order
#   target <name> <field>                           one field of a target
targets_table=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cmake/targets.txt

# each_target <function> [<argument>...]: calls the function for each target,
# with the target's fields in the associative array `row`.
each_target() {
  local -A row
  while read -r 'row[name]' 'row[preset]' 'row[deb]' 'row[archive]' 'row[triplet]' \
    'row[emulator]' 'row[needs]' 'row[file]'; do
    [[ -n ${row[name]} && ${row[name]} != \#* ]] || continue
    "$@"
  done <"$targets_table"
}

matches() {
  local condition
  for condition in "$@"; do
    if [[ $condition == *!=* ]]; then
      [ "${row[${condition%%!=*}]}" != "${condition#*!=}" ] || return 0
    else
      [ "${row[${condition%%=*}]}" = "${condition#*=}" ] || return 0
    fi
  done
  echo "${row[name]}"
}

targets() {
  each_target matches "$@"
}

target() {
  local value
  value=$(targets "name=$1" | head -n 1)
  [ -n "$value" ] || { echo "no target $1 in $targets_table" >&2; return 1; }
  field_of() { [ "${row[name]}" != "$1" ] || echo "${row[$2]}"; }
  each_target field_of "$1" "$2"
}
