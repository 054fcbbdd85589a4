#!/usr/bin/env bash
# view_arguments_test.sh LIENZO_VIEW: a command line lienzo-view cannot take
# ends at once with status 2 and one line that says why, before any window.
set -euo pipefail
view=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/lienzo-view-args.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
failed=0
# arguments | what the line must hold
cases=(
  "--bogus|lienzo-view: Unknown option 'bogus'."
  "a.jpg b.jpg|lienzo-view: one picture at most"
  "--size abc|lienzo-view: --size needs WxH in pixels"
  "--param novalue|lienzo-view: --param needs KEY=VALUE"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args want <<<"$c"
  rc=0
  # shellcheck disable=SC2086
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run" timeout 20 "$view" $args \
    >"$work/out.txt" 2>&1 || rc=$?
  if [[ $rc != 2 ]] || ! grep -qxF -- "$want" "$work/out.txt"; then
    echo "view arguments test: '$args' ended with $rc: $(cat "$work/out.txt")" >&2
    failed=1
  fi
done
exit $failed
