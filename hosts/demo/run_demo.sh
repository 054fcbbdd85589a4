#!/usr/bin/env bash
# Plays a typical run of the control end to end on loopback:
#   a page embeds the control with "path" at a photograph's http address and
#   "uploadURL" at a server; the photograph is downloaded and shown, the user
#   turns it a quarter turn, the page saves what is shown, uploads the file and
#   asks for the current path.
# Usage: run_demo.sh BUILD_DIR [OUTPUT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run_demo.sh BUILD_DIR [OUTPUT_DIR]}
out=${2:-$build/demo}
lienzo="$build/hosts/cli/lienzo"
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Loopback only, whatever proxies the environment names.
export NO_PROXY="127.0.0.1,localhost${NO_PROXY:+,$NO_PROXY}" no_proxy="127.0.0.1,localhost${no_proxy:+,$no_proxy}"

python3 "$here/demo_server.py" --log "$work/received.jsonl" --lifetime 120 >"$work/port" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(head -n1 "$work/port")
[ -n "$port" ] || { echo "demo: the server did not start" >&2; exit 1; }
base="http://127.0.0.1:$port"

echo "== lienzo: show $base/sample.jpg, turn it, save it, upload it"
args=(--folder "$work"
  --param "path=$base/sample.jpg" --param "uploadURL=$base/upload" --param debug=True
  --call 'rotate 90' --save "$out/lienzo-demo.png" --call upload --call getFile)
printf '$ lienzo'; printf " '%s'" "${args[@]}"; echo
"$lienzo" "${args[@]}" 2>&1

echo
echo "== what the server received"
python3 - "$work/received.jsonl" "$here/sample.jpg" <<'PY'
import hashlib, json, sys
sent = hashlib.sha256(open(sys.argv[2], "rb").read()).hexdigest()
for line in open(sys.argv[1], encoding="utf-8"):
    part = json.loads(line)
    for key in ("name", "filename", "content_type", "size", "sha256"):
        print(f"  {key:13} {part[key]}")
    verdict = "equal to" if part["sha256"] == sent else "DIFFERENT from"
    print(f"  the bytes are {verdict} the photograph's (sha256 {sent})")
    if part["sha256"] != sent:
        sys.exit(1)
PY
echo
echo "The shown picture, turned a quarter turn: $out/lienzo-demo.png"
