#!/usr/bin/env bash
# Sets Lienzo's figures for showing a photograph beside what the usual
# command-line tools take for the same file on this machine.
#
#   compare_tools.sh PHOTO.jpg [LIENZO.json] [LIENZO-CLI]
#
# PHOTO.jpg    the picture bench_mostrar_foto made (--photo keeps it).
# LIENZO.json  that bench's --benchmark_out (json): the best repetition of
#              BM_MostrarFoto, BM_LoadPicture and BM_DecodeOnly, measured inside
#              the process, without process start-up.
# LIENZO-CLI   the headless host, timed like the tools: a whole process
#              (start-up, control creation, mostrarFoto, exit).
#
# Every tool is timed as a whole process, best of $RUNS runs (default 5), in
# milliseconds; a tool that is not installed is skipped with a note.
#   djpeg -outfile /dev/null          the full decode, the floor
#   convert-im6.q16 -filter Box -resize WxH!   ImageMagick by its Debian name
#                                     (another `convert` may come first on PATH)
#   vipsthumbnail -s WxH!             libvips (decodes the JPEG shrunk on load)
set -euo pipefail

photo="${1:?usage: compare_tools.sh PHOTO.jpg [LIENZO.json] [LIENZO-CLI]}"
json="${2:-}"
cli="${3:-}"
runs="${RUNS:-5}"
sizes=(333x255 1920x1080)

if [ ! -f "$photo" ]; then
  echo "compare_tools: no picture at $photo" >&2
  exit 1
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/lienzo-compare-XXXXXX")"
trap 'rm -rf "$work"' EXIT

now_us() {
  local t
  t=$(date +%s%N)
  echo $((t / 1000))
}

# best_ms CMD...: the fastest of $runs runs in ms (one decimal); fails when
# the command fails.
best_ms() {
  local best="" start end d i
  for ((i = 0; i < runs; i++)); do
    start=$(now_us)
    "$@" >/dev/null 2>"$work/err" || return 1
    end=$(now_us)
    d=$((end - start))
    if [ -z "$best" ] || [ "$d" -lt "$best" ]; then best=$d; fi
  done
  printf '%d.%d' $((best / 1000)) $((best % 1000 / 100))
}

# The best repetition of a benchmark in the json, in ms; "-" when absent.
from_json() {
  local name="$1"
  [ -n "$json" ] && [ -f "$json" ] || { echo "-"; return; }
  python3 - "$json" "$name" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
best = None
for b in data.get("benchmarks", []):
    if b.get("run_type") != "iteration" or not b["name"].startswith(sys.argv[2] + "/"):
        continue
    if b.get("error_occurred"):
        continue
    ms = b["real_time"] * scale[b.get("time_unit", "ns")]
    best = ms if best is None else min(best, ms)
print("-" if best is None else "%.1f" % best)
PY
}

declare -A row
notes=()
names=()
add() {  # add NAME SIZE VALUE
  local key="$1|$2"
  [[ " ${names[*]} " == *" $1 "* ]] || names+=("$1")
  row[$key]="$3"
}

time_tool() {  # time_tool NAME SIZE CMD...
  local name="$1" size="$2" ms
  shift 2
  if ms=$(best_ms "$@"); then
    add "$name" "$size" "$ms"
  else
    add "$name" "$size" "failed"
    notes+=("$name $size failed: $(head -c 200 "$work/err")")
  fi
}

if command -v djpeg >/dev/null; then
  ms=$(best_ms djpeg -outfile /dev/null "$photo") || ms=failed
  for s in "${sizes[@]}"; do add "djpeg full decode" "$s" "$ms"; done
else
  notes+=("djpeg not installed (Debian: libjpeg-turbo-progs): no decode floor")
fi

if command -v convert-im6.q16 >/dev/null; then
  for s in "${sizes[@]}"; do
    time_tool "ImageMagick -filter Box" "$s" \
      convert-im6.q16 "$photo" -filter Box -resize "$s!" "$work/out.bmp"
  done
else
  notes+=("convert-im6.q16 not installed (Debian: imagemagick): skipped")
fi

if command -v vipsthumbnail >/dev/null; then
  for s in "${sizes[@]}"; do
    time_tool "vipsthumbnail" "$s" vipsthumbnail -s "$s!" "$photo" -o "$work/out.v"
  done
else
  notes+=("vipsthumbnail not installed (Debian: libvips-tools): skipped")
fi

if [ -n "$cli" ] && [ -x "$cli" ]; then
  for s in "${sizes[@]}"; do
    time_tool "lienzo CLI, whole process" "$s" \
      "$cli" --folder "$work" --size "$s" --call "mostrarFoto $photo"
  done
  time_tool "lienzo CLI, start-up only" "${sizes[0]}" "$cli" --folder "$work" --size "${sizes[0]}"
fi

if [ -n "$json" ]; then
  decode=$(from_json BM_DecodeOnly)
  load=$(from_json BM_LoadPicture)
  for s in "${sizes[@]}"; do
    add "libjpeg-turbo decode (in process)" "$s" "$decode"
    add "Lienzo LoadPicture (in process)" "$s" "$load"
    add "Lienzo mostrarFoto (in process)" "$s" "$(from_json "BM_MostrarFoto/${s/x/\/}")"
  done
fi

bytes=$(stat -c %s "$photo")
echo
echo "Showing $(basename "$photo") ($((bytes / 1024)) KiB) on this machine: best of $runs, ms"
printf '%-34s' ""
for s in "${sizes[@]}"; do printf '%12s' "$s"; done
echo
for n in "${names[@]}"; do
  printf '%-34s' "$n"
  for s in "${sizes[@]}"; do printf '%12s' "${row[$n|$s]:-}"; done
  echo
done

# The targets: the whole mostrarFoto within 1.3x of djpeg's full decode, and
# faster than ImageMagick.
ratio() { python3 -c "import sys; a, b = sys.argv[1:]; print('%.2f' % (float(a) / float(b)))" "$1" "$2" 2>/dev/null || echo "-"; }
# The in-process figure stands for mostrarFoto; the host's whole process
# (start-up and exit included, which djpeg's tiny process hardly has) is
# shown beside it.
for s in "${sizes[@]}"; do
  for who in "Lienzo mostrarFoto (in process)" "lienzo CLI, whole process"; do
    ours="${row[$who|$s]:-}"
    floor="${row[djpeg full decode|$s]:-}"
    im="${row[ImageMagick -filter Box|$s]:-}"
    [ -n "$ours" ] && [ "$ours" != "-" ] && [ "$ours" != failed ] || continue
    line="$who $s:"
    if [ -n "$floor" ] && [ "$floor" != failed ]; then
      r=$(ratio "$ours" "$floor")
      line+=" ${r}x djpeg (target 1.30x)"
    fi
    if [ -n "$im" ] && [ "$im" != failed ]; then
      r=$(ratio "$ours" "$im")
      line+=", ${r}x ImageMagick (target below 1)"
    fi
    echo "$line"
  done
done
for n in "${notes[@]}"; do echo "note: $n"; done
