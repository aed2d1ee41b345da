#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints one text of interruption_texts.h as it is, without a line end:
#   interruption_text.sh CTRL_C_TEXT
set -euo pipefail

name=$1 header=$(dirname "$0")/interruption_texts.h
[[ $name =~ ^[A-Z_]+$ ]] || { echo "interruption_text.sh: bad name '$name'" >&2; exit 2; }
text=$(sed -n "s/^inline constexpr char $name\[\] = R\"text(\(.*\))text\";\$/\1/p" "$header")
[ -n "$text" ] || { echo "interruption_text.sh: no $name in $header" >&2; exit 1; }
printf '%s' "$text"
