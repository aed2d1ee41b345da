#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command on a terminal of its own (Wine gives a program a console only
# there), with what it writes kept as plain text, and passes on its status.
set -u
log=$(mktemp)
command=$(printf '%q ' "$@")
script -qec "$command >$(printf '%q' "$log") 2>&1" /dev/null </dev/null >/dev/null
status=$?
cat "$log"
rm -f "$log"
exit $status
