#!/usr/bin/env bash
# Starts bench/inet's loopback server in a temporary folder and runs
# bench_upload_as_shown against it.
#
#   run.sh BENCH_UPLOAD_AS_SHOWN [REPEAT]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bench="${1:?usage: run.sh BENCH_UPLOAD_AS_SHOWN [REPEAT]}"
repeat="${2:-5}"

for tool in python3 curl jpegtran; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench/asshown: $tool is not installed; skipped" >&2
    exit 0
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/lienzo-asshown-XXXXXX")"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

python3 -u "$here/../inet/bench_server.py" "$work" >"$work/server.log" 2>&1 &
server_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$work/server.log")
  [ -n "$port" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "bench/asshown: the server did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi

export no_proxy="127.0.0.1,localhost${no_proxy:+,$no_proxy}"
export NO_PROXY="$no_proxy"
"$bench" --upload "http://127.0.0.1:$port/upload" --work "$work" --repeat "$repeat"
