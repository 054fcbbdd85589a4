#!/usr/bin/env python3
"""Lienzo beside the usual tools, side by side in one run, as whole processes.

    compare_peers.py BUILD-DIR [--runs N] [--quick] [--transforms]

BUILD-DIR is a release build (bench_mostrar_foto, bench_shrink_exactness,
bench_transform and hosts/cli/lienzo under it). Every command runs N times
(default 7); each figure is the median with the fastest and slowest run in
brackets, wall time in milliseconds and peak memory (the process's maximum
resident set, as GNU time reports it) in MiB, for that one child process.
The machine's load average is printed first: on a busy machine the figures
spread, and the ratios (taken from medians of the same run) are what to read.

Sections: showing a photograph (24 MP JPEG at 333x255 and 1920x1080, the same
photograph progressive (jpegtran -progressive: libjpeg's own progression) at
333x255, which takes the 1/4 scale, and at 300x200, which takes 1/8, 96 MP
JPEG and PNG at 333x255) against ImageMagick with its JPEG size hint,
vipsthumbnail and djpeg's full decode; the JPEGs again with the decode
threads capped at 1, 2, 4, 8 and all cores; the cost per megapixel from 1 to 96 MP;
how far each shrunk picture is from the exact one, at 333x255 and 1920x1080;
--save as PNG against vipsthumbnail writing PNG; the transform engine against
Pillow's transpose.
A tool that is not installed is skipped with a note. --quick leaves out the
96 MP pictures; --transforms runs the transform section alone.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1024 * 1024


# The peak a child started from here reports counts the pages of this
# interpreter it was forked from (about 14 MiB, so every small tool looked
# the same); GNU time, a small program, reports the command's own.
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def run_once(cmd):
    """(wall ms, peak MiB, ok) of one run of `cmd` as its own process."""
    start = time.perf_counter()
    wrapped = [GNU_TIME, "-f", "%M"] + cmd if GNU_TIME else cmd
    proc = subprocess.Popen(wrapped, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = (time.perf_counter() - start) * 1000.0
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    peak = usage.ru_maxrss / 1024.0
    if GNU_TIME:
        lines = err.rstrip("\n").split("\n")
        if lines and lines[-1].strip().isdigit():
            peak = int(lines[-1]) / 1024.0
            lines = [l for l in lines[:-1] if not l.startswith("Command ")]  # time's own notes
            err = "\n".join(lines)
    return wall, peak, proc.returncode == 0, err


class Figure:
    def __init__(self, walls, peaks):
        self.walls = walls
        self.peaks = peaks

    @property
    def wall(self):
        return statistics.median(self.walls)

    @property
    def peak(self):
        return statistics.median(self.peaks)

    def __str__(self):
        return "%7.1f ms [%.1f-%.1f] %6.1f MiB" % (self.wall, min(self.walls), max(self.walls),
                                                   self.peak)


def measure(cmd, runs):
    walls, peaks = [], []
    for _ in range(runs):
        wall, peak, ok, err = run_once(cmd)
        if not ok:
            return None, err.strip().splitlines()[-1:] or ["failed"]
        walls.append(wall)
        peaks.append(peak)
    return Figure(walls, peaks), None


def have(tool):
    return shutil.which(tool) is not None


def ratio(a, b):
    return "%.2fx" % (a / b) if a and b else "-"


# What each JPEG shown through the workers is to reach: its time against
# ImageMagick's with the size hint, and Lienzo's peak memory.
SHOW_TARGETS = {("24 MP JPEG", "333x255"): (0.35, 32), ("24 MP JPEG", "1920x1080"): (0.5, 32),
                ("96 MP JPEG", "333x255"): (0.35, 32)}


def show_section(build, work, photos, runs, notes):
    cli = os.path.join(build, "hosts/cli/lienzo")
    print("\n## Showing a photograph (whole process; median [min-max], peak memory)")
    results = {}
    for label, photo, sizes, is_jpeg in photos:
        for size in sizes:
            rows = []
            out = os.path.join(work, "out")
            rows.append(("Lienzo (lienzo --size %s FILE)" % size,
                         [cli, "--folder", work, "--size", size, photo]))
            if have("convert-im6.q16"):
                hint = ["-define", "jpeg:size=" + size] if is_jpeg else []
                rows.append(("ImageMagick" + (" -define jpeg:size" if is_jpeg else ""),
                             ["convert-im6.q16"] + hint +
                             [photo, "-filter", "Box", "-resize", size + "!", out + ".bmp"]))
            else:
                notes.append("convert-im6.q16 not installed (Debian: imagemagick)")
            if have("vipsthumbnail"):
                rows.append(("vipsthumbnail", ["vipsthumbnail", "-s", size + "!", photo, "-o",
                                               out + ".v"]))
            else:
                notes.append("vipsthumbnail not installed (Debian: libvips-tools)")
            if is_jpeg and have("djpeg"):
                rows.append(("djpeg (full decode)", ["djpeg", "-outfile", "/dev/null", photo]))
            print("\n%s into %s:" % (label, size))
            figures = {}
            for name, cmd in rows:
                fig, err = measure(cmd, runs)
                figures[name.split(" ")[0]] = fig
                print("  %-38s %s" % (name, fig if fig else "failed: " + " ".join(err)))
            ours, im, vips = figures.get("Lienzo"), figures.get("ImageMagick"), figures.get(
                "vipsthumbnail")
            if ours and im:
                target = SHOW_TARGETS.get((label, size))
                print("  Lienzo / ImageMagick: %s wall, %s memory%s" % (
                    ratio(ours.wall, im.wall), ratio(ours.peak, im.peak),
                    " (targets: %.2fx wall, %d MiB)" % target if target else ""))
            if ours and vips:
                print("  Lienzo / vipsthumbnail: %s wall" % ratio(ours.wall, vips.wall))
            results[(label, size)] = figures
    return results


def cores_section(build, work, photos, runs, results):
    """Time against the decode threads (lienzo --threads N): 1 and 2 take the
    one-core path a small machine takes, more decode a large JPEG on several."""
    cli = os.path.join(build, "hosts/cli/lienzo")
    cores = os.cpu_count() or 1
    counts = sorted(set(n for n in (1, 2, 4, 8, cores) if n <= cores))
    print("\n## JPEG against cores (lienzo --threads N; whole process, median [min-max], peak)")
    print("  %-28s %s" % ("", "".join("%30s" % ("%d thread%s" % (n, "" if n == 1 else "s"))
                                      for n in counts)))
    for label, photo, sizes, is_jpeg in photos:
        if not is_jpeg:
            continue
        for size in sizes:
            line = "  %-28s" % ("%s into %s" % (label, size))
            im = results.get((label, size), {}).get("ImageMagick")
            ratios = []
            for n in counts:
                fig, err = measure([cli, "--threads", str(n), "--folder", work, "--size", size,
                                    photo], runs)
                line += "%30s" % ("%.1f [%.1f-%.1f] %.1f MiB" % (fig.wall, min(fig.walls),
                                                                 max(fig.walls), fig.peak)
                                  if fig else "failed")
                ratios.append(ratio(fig.wall, im.wall) if fig and im else "-")
            print(line)
            if im:
                print("  %-28s%s" % ("  / ImageMagick", "".join("%30s" % r for r in ratios)))


def per_megapixel(build, work, photos, runs):
    cli = os.path.join(build, "hosts/cli/lienzo")
    print("\n## Cost per megapixel, JPEG into 333x255 (Lienzo, whole process)")
    base, _ = measure([cli, "--folder", work, "--size", "333x255"], runs)
    print("  start-up alone: %s" % base)
    for mp, photo in photos:
        fig, err = measure([cli, "--folder", work, "--size", "333x255", photo], runs)
        if not fig:
            print("  %5.1f MP: failed %s" % (mp, err))
            continue
        print("  %5.1f MP: %s   %.2f ms/MP (start-up taken off: %.2f ms/MP)" %
              (mp, fig, fig.wall / mp, (fig.wall - base.wall) / mp))


def exactness(build, work, photo, size, label="24 MP JPEG"):
    tool = os.path.join(build, "bench/imaging/bench_shrink_exactness")
    if not os.path.exists(tool):
        return
    print("\n## Exactness of the %s at %s: against the full decode, then the exact area average"
          % (label, size))
    peers = []
    # The bound the shown picture keeps (a test holds it on a small fixture).
    print("  (bound: max 12, mean 0.5 levels per channel)")
    if have("convert-im6.q16"):
        im = os.path.join(work, "im.ppm")
        subprocess.run(["convert-im6.q16", "-define", "jpeg:size=" + size, photo, "-filter",
                        "Box", "-resize", size + "!", im], check=False)
        peers.append(im)
    if have("vipsthumbnail"):
        vp = os.path.join(work, "vips.ppm")
        subprocess.run(["vipsthumbnail", "-s", size + "!", photo, "-o", vp], check=False)
        peers.append(vp)
    out = subprocess.run([tool, photo, size] + peers, capture_output=True, text=True)
    for line in out.stdout.splitlines():
        print("  " + line.replace(work + "/", ""))


def save_section(build, work, photo, runs):
    cli = os.path.join(build, "hosts/cli/lienzo")
    print("\n## --save of a 1920x1080 picture as PNG (whole process)")
    ours, err = measure([cli, "--folder", work, "--size", "1920x1080", photo, "--save",
                         os.path.join(work, "shown.png")], runs)
    print("  %-38s %s" % ("Lienzo --save shown.png", ours if ours else "failed: %s" % err))
    show, _ = measure([cli, "--folder", work, "--size", "1920x1080", photo], runs)
    if show:
        print("  %-38s %s" % ("Lienzo, the show alone", show))
    if have("vipsthumbnail"):
        vips, err = measure(["vipsthumbnail", "-s", "1920x1080!", photo, "-o",
                             os.path.join(work, "vips.png")], runs)
        print("  %-38s %s" % ("vipsthumbnail -o out.png", vips if vips else err))
        if ours and vips:
            print("  Lienzo / vipsthumbnail: %s wall" % ratio(ours.wall, vips.wall))


# Pillow's transpose of an RGB picture (4 bytes a pixel in memory, as Lienzo's
# screen format), ns per pixel. Each call allocates its result and frees it
# again before the clock stops. argv[2] > 0 turns on Pillow's own block cache
# (Image.core.set_blocks_max), so that, like Lienzo's pixel memory, a released
# block is reused instead of a fresh mapping faulted in page by page.
PILLOW = r"""
import json, os, resource, sys, time
from PIL import Image
runs, blocks = int(sys.argv[1]), int(sys.argv[2])
if blocks:
    Image.core.set_blocks_max(blocks)
ops = [("QuarterTurn", Image.Transpose.ROTATE_270), ("QuarterTurnBack", Image.Transpose.ROTATE_90),
       ("HalfTurn", Image.Transpose.ROTATE_180), ("HorizontalMirror", Image.Transpose.FLIP_LEFT_RIGHT),
       ("VerticalMirror", Image.Transpose.FLIP_TOP_BOTTOM)]
out = {}
for w, h in [(1920, 1080), (4000, 3000)]:
    im = Image.frombytes("RGB", (w, h), os.urandom(w * h * 3))
    for name, op in ops:
        im.transpose(op)
        ts = []
        faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
        for _ in range(runs):
            t = time.perf_counter()
            im.transpose(op)
            ts.append((time.perf_counter() - t) * 1e9 / (w * h))
        faults = (resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults) / runs
        out["%s/%d/%d" % (name, w, h)] = [ts, faults]
print(json.dumps(out))
"""

TRANSFORMS = ["QuarterTurn", "QuarterTurnBack", "HalfTurn", "HorizontalMirror", "VerticalMirror"]


def pillow_python():
    """An interpreter that has Pillow (the first python3 on PATH may not)."""
    for candidate in [sys.executable, "/usr/bin/python3", shutil.which("python3")]:
        if candidate and subprocess.run([candidate, "-c", "import PIL"],
                                        capture_output=True).returncode == 0:
            return candidate
    return None


def transform_section(build, runs):
    bench = os.path.join(build, "bench/transform/bench_transform")
    print("\n## Transforms against Pillow's Image.transpose (ns per pixel, median [min-max])")
    print("  Lienzo: one TransImage of a screen-format surface, as the control calls it: work")
    print("  bitmap made (its memory reused, not cleared), the turn or the saving copy and the")
    print("  mirrored copy, the final copy onto a destination made once. Pillow: one transpose")
    print("  of an RGB image, its result allocated and freed; 'as shipped' with Pillow's default")
    print("  allocator, 'reusing' with its block cache on (faults per call in brackets).")
    python = pillow_python()
    if not python:
        print("  Pillow not installed (Debian: python3-pil): no comparison")
    # Both sides take turns, three rounds each, so that a burst of load on the
    # machine falls on both; each figure pools the samples of every round.
    pillow = {}
    per = {}
    for _ in range(3):
        for label, blocks in [("shipped", 0), ("reusing", 16)] if python else []:
            res = subprocess.run([python, "-c", PILLOW, str(max(runs, 11)), str(blocks)],
                                 capture_output=True, text=True)
            for name, sample in (json.loads(res.stdout) if res.returncode == 0 else {}).items():
                pillow.setdefault(label, {}).setdefault(name, []).append(sample)
        res = subprocess.run([bench, "--benchmark_filter=^(%s)/" % "|".join(TRANSFORMS),
                              "--benchmark_repetitions=%d" % runs, "--benchmark_format=json"],
                             capture_output=True, text=True)
        if res.returncode != 0:
            print("  bench_transform failed")
            return
        for b in json.loads(res.stdout)["benchmarks"]:
            if b.get("run_type") != "iteration":
                continue
            name = b["run_name"]
            w, h = (int(v) for v in name.split("/")[1:3])
            per.setdefault(name, []).append(b["real_time"] * 1e6 / (w * h))  # ms -> ns per px
    for label in pillow:
        for name, rounds in pillow[label].items():
            ts = [t for r in rounds for t in r[0]]
            pillow[label][name] = [statistics.median(ts), min(ts), max(ts),
                                   statistics.mean(r[1] for r in rounds)]
    targets = {"QuarterTurn/1920/1080": 1.5, "QuarterTurn/4000/3000": 1.0,
               "QuarterTurnBack/1920/1080": 1.5, "QuarterTurnBack/4000/3000": 1.0}
    print("  %-26s %-20s %-27s %-27s %s" % ("", "Lienzo", "Pillow as shipped", "Pillow reusing",
                                          "ratios (target)"))
    for name in sorted(per, key=lambda n: (TRANSFORMS.index(n.split("/")[0]), n)):
        values = per[name]
        ours = statistics.median(values)
        line = "  %-26s %5.2f [%.2f-%.2f]    " % (name, ours, min(values), max(values))
        ratios = []
        for label in ["shipped", "reusing"]:
            p = pillow.get(label, {}).get(name)
            if p:
                line += "%5.2f [%.2f-%.2f] (%5d)  " % (p[0], p[1], p[2], p[3])
                ratios.append("%.2fx" % (ours / p[0]))
        if ratios:
            line += " / ".join(ratios) + " (%.1fx)" % targets.get(name, 0.5)
        print(line)


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return 2
    build = os.path.abspath(args[0])
    runs = int(args[args.index("--runs") + 1]) if "--runs" in args else 7
    quick = "--quick" in args
    maker = os.path.join(build, "bench/imaging/bench_mostrar_foto")
    print("# Lienzo beside its peers; load average %.2f %.2f %.2f on %d cores; %d runs each" %
          (os.getloadavg() + (os.cpu_count(), runs)))
    if "--transforms" in args:
        transform_section(build, runs)
        return 0
    notes = []
    with tempfile.TemporaryDirectory(prefix="lienzo-peers-") as work:
        def photo(w, h):
            path = os.path.join(work, "photo_%dx%d.jpg" % (w, h))
            subprocess.run([maker, "--photo", path, "--make-photo", "--photo-size",
                            "%dx%d" % (w, h)], check=True)
            return path

        p24 = photo(6000, 4000)
        photos = [("24 MP JPEG", p24, ["333x255", "1920x1080"], True)]
        if have("jpegtran"):
            p24p = os.path.join(work, "photo_6000x4000_progressive.jpg")
            subprocess.run(["jpegtran", "-progressive", "-outfile", p24p, p24], check=True)
            photos.append(("24 MP progressive JPEG", p24p, ["333x255", "300x200"], True))
        else:
            p24p = None
            notes.append("jpegtran not installed (Debian: libjpeg-turbo-progs)")
        sizes = [(1.0, photo(1224, 816)), (6.0, photo(3000, 2000)), (24.0, p24)]
        if not quick:
            p96 = photo(12000, 8000)
            photos.append(("96 MP JPEG", p96, ["333x255"], True))
            sizes.append((96.0, p96))
            if have("vips"):
                png = os.path.join(work, "photo96.png")
                subprocess.run(["vips", "copy", p96, png + "[compression=1]"], check=True)
                photos.append(("96 MP PNG", png, ["333x255"], False))
        results = show_section(build, work, photos, runs, notes)
        cores_section(build, work, photos, runs, results)
        per_megapixel(build, work, sizes, runs)
        for size in ["333x255", "1920x1080"]:
            exactness(build, work, p24, size)
        if p24p:
            for size in ["333x255", "300x200"]:
                exactness(build, work, p24p, size, "24 MP progressive JPEG")
        save_section(build, work, p24, runs)
        transform_section(build, runs)
    for note in sorted(set(notes)):
        print("note: " + note)
    return 0


if __name__ == "__main__":
    sys.exit(main())
