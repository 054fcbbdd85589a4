#!/usr/bin/env bash
# view_folder_test.sh LIENZO_VIEW: --folder names a folder that is not there
# yet: lienzo-view makes it (0700, with what is missing above it) before its
# window opens; one that cannot be made is refused at once, by name and why.
set -euo pipefail
view=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/lienzo-view-folder.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
fail() {
  echo "view folder test: $*" >&2
  exit 1
}
run() {
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run" "$view" "$@"
}

# The window stays open until it is closed: the run is ended once the
# folder is there.
folder=$work/made/on/the/way
run --folder "$folder" >"$work/out.txt" 2>&1 &
pid=$!
for _ in $(seq 200); do
  [[ -d $folder ]] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[[ -d $folder ]] || fail "the folder was not made: $(cat "$work/out.txt")"
for f in "$folder" "$work/made/on"; do
  mode=$(stat -c %a "$f")
  [[ $mode == 700 ]] || fail "$f has mode $mode, not 700"
done

echo "a file" >"$work/plain"
rc=0
run --folder "$work/plain/dl" >"$work/out.txt" 2>&1 || rc=$?
[[ $rc == 1 ]] || fail "a folder that cannot be made ends with $rc, not 1"
want="lienzo-view: 75 Path/File access error: cannot use the folder $work/plain/dl (Not a directory)"
grep -qxF "$want" "$work/out.txt" || fail "unexpected message: $(cat "$work/out.txt")"
echo "view folder test: made $folder; refused $work/plain/dl"
