#!/usr/bin/env bash
# Runs every benchmark executable built under <build-dir>/bench, one after the
# other. Further arguments go to each of them (e.g. --benchmark_filter=Quarter).
set -euo pipefail

build="${1:-build/release}"
[ $# -gt 0 ] && shift
dir="$build/bench"
if [ ! -d "$dir" ]; then
  echo "run-all: no $dir (configure and build the release preset first)" >&2
  exit 1
fi

mapfile -t benches < <(find "$dir" -type f -perm -u+x ! -path '*/CMakeFiles/*' | sort)
if [ ${#benches[@]} -eq 0 ]; then
  echo "run-all: no benchmark executables under $dir" >&2
  exit 1
fi

status=0
for bench in "${benches[@]}"; do
  echo "== ${bench#"$build"/}"
  if ! "$bench" "$@"; then
    echo "run-all: ${bench#"$build"/} failed" >&2
    status=1
  fi
done
exit $status
