#!/usr/bin/env bash
# Runs every benchmark executable built under <build-dir>/bench, one after the
# other. Further arguments go to each of them (e.g. --benchmark_filter=Quarter).
#
# Two of them come with a comparison of their own:
#  - bench_mostrar_foto keeps the photograph it made and its json figures, and
#    bench/imaging/compare_tools.sh then times djpeg, ImageMagick and
#    vipsthumbnail on the same file, beside the lienzo host;
#  - bench_inet_control needs its server: bench/inet/run.sh starts it and runs
#    the control beside curl against it;
#  - bench_upload_as_shown too: bench/asshown/run.sh runs it beside jpegtran
#    and curl;
#  - bench_heif_jxl: bench/imaging/compare_heif_jxl.sh makes its AVIF, HEIC
#    and JPEG XL pictures and times vipsthumbnail beside it.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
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

work="$(mktemp -d "${TMPDIR:-/tmp}/lienzo-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

run_one() {
  local bench="$1"
  shift
  case "$(basename "$bench")" in
    bench_mostrar_foto)
      "$bench" --photo "$work/photo.jpg" --benchmark_out="$work/mostrar_foto.json" \
        --benchmark_out_format=json "$@" &&
        "$here/imaging/compare_tools.sh" "$work/photo.jpg" "$work/mostrar_foto.json" \
          "$build/hosts/cli/lienzo"
      ;;
    bench_inet_control)
      "$here/inet/run.sh" "$bench"
      ;;
    bench_heif_jxl)
      "$here/imaging/compare_heif_jxl.sh" "$bench" "$build/bench/imaging/bench_mostrar_foto" \
        "$build/hosts/cli/lienzo"
      ;;
    bench_upload_as_shown)
      "$here/asshown/run.sh" "$bench"
      ;;
    *)
      "$bench" "$@"
      ;;
  esac
}

status=0
for bench in "${benches[@]}"; do
  # Helpers of the comparisons, run by them.
  [ "$(basename "$bench")" = bench_shrink_exactness ] && continue
  echo "== ${bench#"$build"/}"
  if ! run_one "$bench" "$@"; then
    echo "run-all: ${bench#"$build"/} failed" >&2
    status=1
  fi
done
# Every peer comparison side by side in one run (showing, cost per megapixel,
# exactness, --save, the transforms against Pillow).
echo "== bench/compare_peers.py"
python3 "$here/compare_peers.py" "$build" || status=1
# A turn as the user sees it: rotate through the command-line host, whole.
echo "== bench/transform/cli_turns.py"
python3 "$here/transform/cli_turns.py" "$build/hosts/cli/lienzo" || status=1
exit $status
