#!/usr/bin/env python3
"""A turn as the user sees it: `rotate` through the command-line host, whole.

    cli_turns.py LIENZO [--runs N] [--size WxH]

LIENZO is the host (build/release/hosts/cli/lienzo). It shows a photograph of
the given size (default 1920x1080) stretched to a control of that size, then
calls `rotate` twenty times; the same run without any call is taken away, so
what remains is twenty whole calls: the engine, its listener (the picture box
and, for a quarter turn, the control resized), the refresh and the host's loop
after each step. Both runs alternate N times (default 15) so that a burst of
load falls on both; the figure is the median difference over twenty.

Beside it, Pillow's Image.transpose of an RGB picture of the same size (four
bytes a pixel in memory, as the control's), its result allocated and freed
each time: with Pillow's allocator as shipped, and with its block cache on
(Image.core.set_blocks_max), so that a released block is reused as the
control's pixel memory is.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TURNS = 20
CALLS = [("rotate 90", "ROTATE_270"), ("rotate 270", "ROTATE_90"), ("rotate 180", "ROTATE_180"),
         ("rotate horizontal", "FLIP_LEFT_RIGHT"), ("rotate vertical", "FLIP_TOP_BOTTOM")]
# The targets: a quarter turn costs at most Pillow's transpose, a mirror half.
TARGETS = {"rotate 90": 1.0, "rotate 270": 1.0}

PILLOW = r"""
import json, os, sys, time
from PIL import Image
w, h, runs, blocks = (int(v) for v in sys.argv[1:5])
if blocks:
    Image.core.set_blocks_max(blocks)
im = Image.frombytes("RGB", (w, h), os.urandom(w * h * 3))
out = {}
for name in sys.argv[5:]:
    op = getattr(Image.Transpose, name)
    im.transpose(op)
    ts = []
    for _ in range(runs):
        t = time.perf_counter()
        im.transpose(op)
        ts.append((time.perf_counter() - t) * 1000.0)
    out[name] = ts
print(json.dumps(out))
"""


def photo(path, w, h):
    """A photograph-like JPEG: smooth shading under fine noise."""
    code = ("from PIL import Image\nimport os,sys\nw,h=%d,%d\n"
            "im=Image.radial_gradient('L').resize((w,h)).convert('RGB')\n"
            "n=Image.frombytes('RGB',(w,h),os.urandom(w*h*3))\n"
            "Image.blend(im,n,0.3).save(sys.argv[1],quality=90)\n" % (w, h))
    subprocess.run([pillow_python(), "-c", code, path], check=True)


def pillow_python():
    for candidate in [sys.executable, "/usr/bin/python3", shutil.which("python3")]:
        if candidate and subprocess.run([candidate, "-c", "import PIL"],
                                        capture_output=True).returncode == 0:
            return candidate
    return None


def wall_ms(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return (time.perf_counter() - start) * 1000.0


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return 2
    cli = os.path.abspath(args[0])
    runs = int(args[args.index("--runs") + 1]) if "--runs" in args else 15
    size = args[args.index("--size") + 1] if "--size" in args else "1920x1080"
    w, h = (int(v) for v in size.split("x"))
    python = pillow_python()
    if python is None:
        print("cli_turns: Pillow is not installed (Debian: python3-pil)")
        return 1
    print("# rotate through the command-line host, %s, per call in ms: median of %d "
          "(twenty calls less none) [min-max]; load average %.2f" % (size, runs, os.getloadavg()[0]))
    with tempfile.TemporaryDirectory() as work:
        picture = os.path.join(work, "photo.jpg")
        photo(picture, w, h)
        base = [cli, "--folder", work, "--size", size, picture]
        pillow = {}
        for label, blocks in [("shipped", 0), ("reusing", 16)]:
            res = subprocess.run([python, "-c", PILLOW, str(w), str(h), str(max(runs, 11)),
                                  str(blocks)] + [p for _, p in CALLS],
                                 capture_output=True, text=True, check=True)
            pillow[label] = json.loads(res.stdout)
        print("  %-18s %-22s %-22s %-22s %s" % ("", "Lienzo", "Pillow as shipped", "Pillow reusing",
                                               "ratios (target)"))
        for call, op in CALLS:
            turned = base + sum([["--call", call] for _ in range(TURNS)], [])
            per = []
            for _ in range(runs):
                none = wall_ms(base)
                twenty = wall_ms(turned)
                per.append((twenty - none) / TURNS)
            ours = statistics.median(per)
            line = "  %-18s %6.2f [%.2f-%.2f]    " % (call, ours, min(per), max(per))
            ratios = []
            for label in ["shipped", "reusing"]:
                ts = pillow[label][op]
                p = statistics.median(ts)
                line += "%6.2f [%.2f-%.2f]    " % (p, min(ts), max(ts))
                ratios.append("%.2fx" % (ours / p))
            print(line + " / ".join(ratios) + " (%.1fx)" % TARGETS.get(call, 0.5))
    return 0


if __name__ == "__main__":
    sys.exit(main())
