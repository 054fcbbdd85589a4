#!/usr/bin/env bash
# screenshot.sh BUILD_DIR OUTPUT.png [PICTURE]
#
# Takes a screenshot of lienzo-view showing PICTURE (default: the demo's sample
# photograph) on a private virtual X display, after the window was resized and
# the picture turned a quarter turn (Ctrl+R), and writes it as a PNG. Needs
# Debian's xvfb, x11-utils (xwininfo), xdotool and imagemagick. README.md shows the
# result as docs/lienzo-view.png:
#
#   hosts/desktop/screenshot.sh build/debug docs/lienzo-view.png
set -euo pipefail

if [[ $# -lt 2 || $# -gt 3 ]]; then
  echo "usage: $0 BUILD_DIR OUTPUT.png [PICTURE]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
view=$1/hosts/desktop/lienzo-view
output=$2
picture=${3:-$here/../demo/sample.jpg}

[[ -x $view ]] || { echo "$0: no $view; build the lienzo_view target first" >&2; exit 1; }
[[ -f $picture ]] || { echo "$0: no picture $picture" >&2; exit 1; }
for tool in xvfb-run xwininfo xdotool; do
  command -v $tool >/dev/null || { echo "$0: $tool is missing" >&2; exit 1; }
done
# Debian's names first: they are ImageMagick itself whatever else is on PATH.
import=$(command -v import-im6.q16 || command -v import || true)
[[ -n $import ]] || { echo "$0: ImageMagick's import is missing" >&2; exit 1; }

# The part that runs inside the virtual display.
if [[ ${LIENZO_SCREENSHOT_INNER:-} != 1 ]]; then
  export LIENZO_SCREENSHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

# A debug build's leak report at exit would only be noise here.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export QT_QPA_PLATFORM=xcb
folder=$(mktemp -d "${TMPDIR:-/tmp}/lienzo-shot.XXXXXX")
mkdir -m 700 "$folder/run"
export XDG_RUNTIME_DIR=$folder/run
"$view" --folder "$folder" "$(realpath "$picture")" &
pid=$!
cleanup() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$folder"
}
trap cleanup EXIT

# Wait (up to ten seconds) for the main window to be mapped; its title ends
# in "Lienzo", after the file's name and size once one is shown.
window=""
for _ in $(seq 50); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/Lienzo": / && / [0-9]+x[0-9]+\+/ {print $1; exit}')
  [[ -n $window ]] && break
  kill -0 "$pid" 2>/dev/null || { echo "$0: lienzo-view exited early" >&2; exit 1; }
  sleep 0.2
done
[[ -n $window ]] || { echo "$0: the lienzo-view window did not appear" >&2; exit 1; }
# The picture is shown once the event loop runs; give it time to paint.
sleep 1.5
# As a person would: make the window larger, let the picture follow, then
# turn it a quarter turn from the keyboard.
xdotool windowsize "$window" 700 520
sleep 1
xdotool key --window "$window" ctrl+r
sleep 1

"$import" -window "$window" "$output"
echo "$output: $(identify-im6.q16 -format '%wx%h' "$output" 2>/dev/null || true)"
