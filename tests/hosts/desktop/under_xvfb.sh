#!/usr/bin/env bash
# under_xvfb.sh COMMAND [ARG]...
#
# Runs COMMAND on a private virtual X display of its own (Xvfb picks a free
# display number itself, so tests may run side by side) with Qt's xcb
# platform, and stops the display afterwards. Exits with COMMAND's status.
set -euo pipefail
command -v Xvfb >/dev/null || { echo "$0: Xvfb is missing (Debian package xvfb)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lienzo-xvfb.XXXXXX")
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
cleanup() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  kill -0 "$server" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[[ -s $work/display ]] || { echo "$0: Xvfb did not start" >&2; exit 1; }
mkdir -m 700 "$work/run"
DISPLAY=:$(head -n1 "$work/display") QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/run "$@"
