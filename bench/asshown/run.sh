#!/usr/bin/env bash
# Starts bench/inet's loopback server in a temporary folder and runs
# bench_upload_as_shown against it.
#
#   run.sh BENCH_UPLOAD_AS_SHOWN [REPEAT]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../common/loopback_server.sh
source "$here/../common/loopback_server.sh"
bench="${1:?usage: run.sh BENCH_UPLOAD_AS_SHOWN [REPEAT]}"
repeat="${2:-5}"

bench_need_tools bench/asshown python3 curl jpegtran
bench_work_folder asshown
bench_start_server bench/asshown
"$bench" --upload "http://127.0.0.1:$port/upload" --work "$work" --repeat "$repeat"
