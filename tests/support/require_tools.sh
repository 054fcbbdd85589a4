#!/usr/bin/env bash
# require_tools.sh TOOL... -- COMMAND [ARG]...
#
# Runs COMMAND when every TOOL is on PATH (or, given as a path, executable);
# otherwise prints which one is missing and exits with 77, the status the
# tests that use it declare as their SKIP_RETURN_CODE, so that a machine
# without the tool shows the test as skipped instead of losing it. A TOOL
# written "a|b" is found when either name is.
set -euo pipefail

missing=()
while [[ $# -gt 0 && $1 != -- ]]; do
  found=""
  IFS='|' read -r -a names <<<"$1"
  for name in "${names[@]}"; do
    if command -v "$name" >/dev/null 2>&1; then
      found=$name
      break
    fi
  done
  [[ -n $found ]] || missing+=("$1")
  shift
done
if [[ $# -lt 2 ]]; then
  echo "usage: $0 TOOL... -- COMMAND [ARG]..." >&2
  exit 2
fi
shift
if [[ ${#missing[@]} -gt 0 ]]; then
  for tool in "${missing[@]}"; do echo "SKIP: $tool is missing"; done
  exit 77
fi
exec "$@"
