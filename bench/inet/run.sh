#!/usr/bin/env bash
# Starts the loopback server of bench/inet and runs the control's download and
# upload beside curl against it.
#
#   run.sh BENCH_INET_CONTROL [SIZE_MIB] [REPEAT] [LARGE_MIB]
#
# SIZE_MIB (default 100) of bytes that do not compress are made in a temporary
# folder, which bench_server.py serves and which receives the control's
# "temporal.jpg"; both transfers run with that file. Then the file is replaced
# by one of LARGE_MIB (default 1024; 0 leaves this part out) for the download
# alone. That part needs about twice LARGE_MIB free in the temporary folder
# ($TMPDIR, else /tmp: the served file and one received copy at a time, curl's
# or the control's); with less it is skipped, saying so. Everything goes when
# the script ends.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../common/loopback_server.sh
source "$here/../common/loopback_server.sh"
bench="${1:?usage: run.sh BENCH_INET_CONTROL [SIZE_MIB] [REPEAT]}"
size_mib="${2:-100}"
repeat="${3:-3}"
large_mib="${4:-1024}"

bench_need_tools bench/inet python3 curl
bench_work_folder inet

head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/body.bin"

bench_start_server bench/inet
status=0
"$bench" --base "http://127.0.0.1:$port" --file "$work/body.bin" --repeat "$repeat" || status=1
rm -f "$work/body.bin"

if [ "$large_mib" -gt 0 ]; then
  need_kib=$((2 * large_mib * 1024 + 64 * 1024))
  free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  if [ "$free_kib" -lt "$need_kib" ]; then
    echo "bench/inet: the $large_mib MiB download needs about $((need_kib / 1024)) MiB free in" \
      "$work, which has $((free_kib / 1024)) MiB; skipped" >&2
  else
    head -c "$((large_mib * 1024 * 1024))" /dev/urandom >"$work/large.bin"
    "$bench" --base "http://127.0.0.1:$port" --file "$work/large.bin" --repeat "$repeat" \
      --only download || status=1
  fi
fi
exit "$status"
