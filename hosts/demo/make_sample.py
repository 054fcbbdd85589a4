#!/usr/bin/python3
"""Renders the demo's sample photograph: a lake at dusk below a range of hills.

Everything is computed here (gradients, value noise, a reflection), so the
picture is our own. Run once with Debian's python3-pil; the result,
sample.jpg, is committed beside this script.
"""
import math
import random
import sys

from PIL import Image, ImageFilter

W, H = 1200, 800
random.seed(20261218)


def lerp(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def ridge(x, base, amp, freq, phase):
    return base + amp * (0.6 * math.sin(x * freq + phase) + 0.3 * math.sin(x * freq * 2.7 + phase * 1.3)
                         + 0.1 * math.sin(x * freq * 7.1 + phase * 0.7))


def main(out):
    img = Image.new("RGB", (W, H))
    px = img.load()
    horizon = int(H * 0.62)
    sun = (W * 0.68, H * 0.40)
    ridges = [
        (H * 0.48, 40, 0.006, 0.3, (92, 70, 110)),
        (H * 0.53, 35, 0.009, 1.7, (64, 48, 84)),
        (H * 0.58, 25, 0.014, 4.1, (38, 30, 56)),
    ]
    for y in range(horizon):
        t = y / horizon
        sky = lerp((40, 60, 130), (250, 170, 110), t ** 1.6)
        for x in range(W):
            d = math.hypot(x - sun[0], y - sun[1])
            glow = max(0.0, 1.0 - d / 260.0) ** 2
            c = lerp(sky, (255, 236, 190), glow)
            if d < 46:
                c = (255, 244, 214)
            for base, amp, freq, phase, colour in ridges:
                if y > ridge(x, base, amp, freq, phase):
                    c = colour
            px[x, y] = c
    for y in range(horizon, H):
        depth = (y - horizon) / (H - horizon)
        src = max(0, 2 * horizon - y - 1)
        for x in range(W):
            wobble = int(6 * math.sin(y * 0.35 + x * 0.01) * (0.3 + depth))
            r, g, b = px[min(W - 1, max(0, x + wobble)), src]
            water = (20, 40, 70)
            px[x, y] = lerp((r, g, b), water, 0.35 + 0.5 * depth)
    for _ in range(2500):  # a little grain, as a camera would add
        x, y = random.randrange(W), random.randrange(H)
        r, g, b = px[x, y]
        n = random.randint(-12, 12)
        px[x, y] = (max(0, min(255, r + n)), max(0, min(255, g + n)), max(0, min(255, b + n)))
    img = img.filter(ImageFilter.SMOOTH)
    img.save(out, "JPEG", quality=88, optimize=True)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "sample.jpg")
