# Sourced by the bench scripts that run a benchmark against bench/inet's
# loopback server (bench_server.py): a temporary folder for the run, the
# server serving it, and both gone when the script ends.
#
#   bench_need_tools WHO TOOL...  exits 0 with a "skipped" line when a tool is missing
#   bench_work_folder WHO         makes $work and arranges the clean-up on exit
#   bench_start_server WHO        starts the server on $work; sets $port
#
# Loopback never goes through a proxy, whatever the environment says: once
# the server is up, no_proxy and NO_PROXY name 127.0.0.1 and localhost.

bench_common_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

bench_need_tools() {
  local who="$1" tool
  shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "$who: $tool is not installed; skipped" >&2
      exit 0
    fi
  done
}

bench_cleanup() {
  if [ -n "${server_pid:-}" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  if [ -n "${work:-}" ]; then rm -rf "$work"; fi
}

bench_work_folder() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/lienzo-$1-XXXXXX")"
  server_pid=""
  trap bench_cleanup EXIT
}

bench_start_server() {
  local who="$1"
  python3 -u "$bench_common_dir/../inet/bench_server.py" "$work" >"$work/server.log" 2>&1 &
  server_pid=$!
  port=""
  for _ in $(seq 100); do
    port=$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$work/server.log")
    [ -n "$port" ] && break
    if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "$who: the server did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
  fi
  export no_proxy="127.0.0.1,localhost${no_proxy:+,$no_proxy}"
  export NO_PROXY="$no_proxy"
}
