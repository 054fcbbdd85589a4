#!/usr/bin/env bash
# Runs every libFuzzer target of a build for a bounded time, each seeded with
# the folders listed in fuzz/<target>/seed_dirs, with the dictionary
# fuzz/<target>/<target>.dict when there is one, and with the options in
# fuzz/<target>/options (default: 64 KiB inputs, 30 s per input).
#   fuzz/run-all.sh <build-dir> [seconds-per-target]
# FUZZ_ARGS adds options to every run (for example FUZZ_ARGS=-fork=3 for a
# long campaign on several cores).
# Exits non-zero when a target finds a crash, a leak or a timeout; the input
# that did it is left in <build-dir>/fuzz-artifacts/<target>/.
set -euo pipefail

build=${1:?usage: fuzz/run-all.sh <build-dir> [seconds]}
seconds=${2:-60}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$build" && pwd)

status=0
found=0
for dir in "$root"/fuzz/*/; do
  name=$(basename "$dir")
  bin="$build/fuzz/$name/${name}_fuzzer"
  [[ -x $bin ]] || continue
  found=1
  corpus="$build/fuzz-corpus/$name"
  artifacts="$build/fuzz-artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  # Seeds: picture files and the like, not the references or scripts beside them.
  if [[ -f $dir/seed_dirs ]]; then
    while read -r seeds; do
      [[ -z $seeds || $seeds == \#* ]] && continue
      find "$root/$seeds" -maxdepth 1 -type f ! -name '*.pam' ! -name '*.py' ! -name '*.sh' \
        -exec cp -n {} "$corpus/" \;
    done <"$dir/seed_dirs"
  fi
  options=(-rss_limit_mb=2048 -max_len=65536 -timeout=30)
  if [[ -f $dir/options ]]; then
    read -r -a own <"$dir/options"
    options+=("${own[@]}")  # later options win
  fi
  [[ -f $dir/$name.dict ]] && options+=(-dict="$dir/$name.dict")
  read -r -a extra <<<"${FUZZ_ARGS:-}"
  echo "== $name: ${seconds}s"
  if ! "$bin" -max_total_time="$seconds" "${options[@]}" "${extra[@]}" \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus"; then
    echo "== $name FAILED; see $artifacts" >&2
    status=1
  fi
done
if [[ $found == 0 ]]; then
  echo "no fuzz targets under $build/fuzz" >&2
  exit 1
fi
exit $status
