#!/usr/bin/env python3
"""The element's download, gzip-compressed as a server would send it, stays
under 1 MiB, both ways a page takes it: the classic script (lienzo.js,
lienzo.wasm, lienzo-control.js) and the ES module (lienzo-control.mjs, which
bundles lienzo.js, and lienzo.wasm); and so on a cross-origin isolated page,
which takes the threaded module instead (lienzo-threads.js, its .wasm and its
workers' script; the ES module still holds the plain lienzo.js). A page
fetches a codec module (lienzo-NAME.mjs and .wasm) only when it first shows a
picture that needs it: their sizes are printed beside, outside the budget.

  download_size_check.py BUILD_WEB      exit 0 within, 1 over, 77 no web build
"""
import gzip
import os
import sys

LIMIT = 1 << 20
DOWNLOADS = (
    ("classic script", ("lienzo.js", "lienzo.wasm", "lienzo-control.js")),
    ("ES module", ("lienzo-control.mjs", "lienzo.wasm")),
    ("classic script, isolated page", ("lienzo-threads.js", "lienzo-threads.wasm",
                                       "lienzo-threads.worker.js", "lienzo-control.js")),
    ("ES module, isolated page", ("lienzo-control.mjs", "lienzo-threads.js",
                                  "lienzo-threads.wasm", "lienzo-threads.worker.js")),
)


def main():
    web = sys.argv[1]
    if not os.path.isfile(os.path.join(web, "lienzo.wasm")):
        print("SKIP: no web build in", web)
        return 77
    within = True
    for way, files in DOWNLOADS:
        total = 0
        print(way + ":")
        for name in files:
            with open(os.path.join(web, name), "rb") as f:
                raw = f.read()
            packed = len(gzip.compress(raw, compresslevel=6))
            print(f"  {name:24} {len(raw):9} bytes, {packed:8} gzip-compressed")
            total += packed
        print(f"  {'together':24} {'':9}        {total:8} gzip-compressed (limit {LIMIT})")
        within = within and total < LIMIT
    codecs = sorted(f for f in os.listdir(web)
                    if f.startswith("lienzo-") and f.endswith((".mjs", ".wasm"))
                    and f != "lienzo-control.mjs" and not f.startswith("lienzo-threads."))
    if codecs:
        print("codec modules, fetched on first use:")
    for name in codecs:
        with open(os.path.join(web, name), "rb") as f:
            raw = f.read()
        print(f"  {name:20} {len(raw):9} bytes, {len(gzip.compress(raw, compresslevel=6)):8} gzip-compressed")
    return 0 if within else 1


if __name__ == "__main__":
    sys.exit(main())
