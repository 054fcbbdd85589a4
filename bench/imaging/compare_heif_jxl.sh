#!/usr/bin/env bash
# AVIF, HEIC and JPEG XL of 12 megapixels (4000 x 3000) shown in 333 x 255:
# Lienzo's shown load beside vipsthumbnail on the same files.
#
#   compare_heif_jxl.sh BENCH_HEIF_JXL BENCH_MOSTRAR_FOTO [LIENZO-CLI]
#
# The photograph is bench_mostrar_foto's synthetic one at 4000 x 3000, encoded
# with Debian's avifenc, heif-enc and cjxl (lossy, their default qualities;
# libavif-bin, libheif-examples, libjxl-tools). vipsthumbnail and the lienzo
# host are timed as whole processes, best of $RUNS (default 5); the in-process
# figure is the benchmark's best repetition. The target: Lienzo at most 1.0x
# vipsthumbnail for each format.
set -euo pipefail

bench="${1:?usage: compare_heif_jxl.sh BENCH_HEIF_JXL BENCH_MOSTRAR_FOTO [LIENZO-CLI]}"
photo_bench="${2:?usage: compare_heif_jxl.sh BENCH_HEIF_JXL BENCH_MOSTRAR_FOTO [LIENZO-CLI]}"
cli="${3:-}"
runs="${RUNS:-5}"
for tool in avifenc heif-enc cjxl vipsthumbnail; do
  if ! command -v "$tool" >/dev/null; then
    echo "compare_heif_jxl: $tool is not installed (make deps-bench): skipped"
    exit 0
  fi
done
work="$(mktemp -d "${TMPDIR:-/tmp}/lienzo-heif-jxl-XXXXXX")"
trap 'rm -rf "$work"' EXIT

"$photo_bench" --photo "$work/photo.jpg" --make-photo --photo-size 4000x3000
avifenc -s 8 "$work/photo.jpg" "$work/photo.avif" >/dev/null
heif-enc -q 50 "$work/photo.jpg" -o "$work/photo.heic" >/dev/null
cjxl "$work/photo.jpg" "$work/photo.jxl" --lossless_jpeg=0 -d 1 >/dev/null 2>&1
files=("$work/photo.avif" "$work/photo.heic" "$work/photo.jxl")

"$bench" "${files[@]}" --benchmark_out="$work/bench.json" --benchmark_out_format=json \
  --benchmark_report_aggregates_only=true >/dev/null

now_us() {
  local t
  t=$(date +%s%N)
  echo $((t / 1000))
}
best_ms() {  # the fastest of $runs runs, in ms
  local best="" start end d i
  for ((i = 0; i < runs; i++)); do
    start=$(now_us)
    "$@" >/dev/null 2>&1 || return 1
    end=$(now_us)
    d=$((end - start))
    if [ -z "$best" ] || [ "$d" -lt "$best" ]; then best=$d; fi
  done
  printf '%d.%d' $((best / 1000)) $((best % 1000 / 100))
}
in_process() {  # the best repetition of BM_ShowAsShown/KIND, in ms
  python3 - "$work/bench.json" "$1" <<'PY'
import json, sys
best = None
for b in json.load(open(sys.argv[1])).get("benchmarks", []):
    name = b.get("name", "")
    if name.startswith("BM_ShowAsShown/%s/" % sys.argv[2]) and name.endswith("_min"):
        best = b["real_time"]
print("-" if best is None else "%.1f" % best)
PY
}
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

echo
echo "12 MP shown in 333x255 on this machine: best of $runs, ms"
printf '%-6s %8s %12s %14s %16s %10s\n' "" "KiB" "vipsthumb" "Lienzo (proc)" "lienzo CLI" "ratio"
for f in "${files[@]}"; do
  kind="${f##*.}"
  vips=$(best_ms vipsthumbnail -s '333x255!' "$f" -o "$work/out.v.png") || vips=failed
  ours=$(in_process "$kind")
  whole="-"
  if [ -n "$cli" ] && [ -x "$cli" ]; then
    whole=$(best_ms "$cli" --folder "$work" --size 333x255 --call "mostrarFoto $f") || whole=failed
  fi
  # Both tools' figures are whole processes: the host's is set against
  # vipsthumbnail's, and the in-process load is shown beside them.
  r="-"
  [ "$vips" != failed ] && [ "$whole" != "-" ] && [ "$whole" != failed ] &&
    r=$(ratio "$whole" "$vips")
  printf '%-6s %8d %12s %14s %16s %10s\n' "$kind" $(($(stat -c %s "$f") / 1024)) "$vips" "$ours" \
    "$whole" "${r}x"
  if [ "$r" != "-" ] && python3 -c "import sys; sys.exit(float(sys.argv[1]) <= 1.0)" "$r"; then
    echo "note: $kind above the target"
  fi
done
echo "target: the lienzo host at most 1.00x vipsthumbnail for each format (ratio: CLI / vipsthumbnail)"
