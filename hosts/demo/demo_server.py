#!/usr/bin/env python3
"""The demo's loopback server: serves the sample photograph and takes uploads.

GET  /sample.jpg   the bundled photograph
GET  /<file>       with --web DIR: the web build's files (the example page
                   index.html, lienzo.js, lienzo.wasm, lienzo-control.js)
POST /upload       a multipart/form-data upload; every part received is
                   appended as one JSON line to --log (part name, file name,
                   content type, size, SHA-256), and the reply is the first
                   file part's bytes as image/jpeg, so the control stores and
                   shows what the server received.

It listens on 127.0.0.1 only, prints its port on the first line of stdout,
and ends by itself after --lifetime seconds.
"""
import argparse
import hashlib
import http.server
import json
import os
import re
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
MAX_BODY = 256 << 20


def parse_multipart(body, boundary):
    delimiter = b"--" + boundary
    parts = []
    for chunk in body.split(delimiter)[1:]:
        if chunk.startswith(b"--"):
            break
        chunk = chunk[2:] if chunk.startswith(b"\r\n") else chunk
        head, sep, data = chunk.partition(b"\r\n\r\n")
        if not sep:
            continue
        if data.endswith(b"\r\n"):
            data = data[:-2]
        headers = {}
        for line in head.decode("utf-8", "replace").split("\r\n"):
            key, _, value = line.partition(":")
            headers[key.strip().lower()] = value.strip()
        disp = headers.get("content-disposition", "")
        name = re.search(r'\bname="([^"]*)"', disp)
        filename = re.search(r'\bfilename="([^"]*)"', disp)
        parts.append({
            "name": name.group(1) if name else "",
            "filename": filename.group(1) if filename else "",
            "content_type": headers.get("content-type", ""),
            "size": len(data),
            "sha256": hashlib.sha256(data).hexdigest(),
            "data": data,
        })
    return parts


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def reply(self, code, body, ctype):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        web = self.server.web_dir
        name = self.path.split("?", 1)[0].lstrip("/") or "index.html"
        if web and name != "sample.jpg" and "/" not in name and name in os.listdir(web):
            ctype = {"html": "text/html; charset=utf-8", "js": "text/javascript",
                     "wasm": "application/wasm"}.get(name.rsplit(".", 1)[-1], "application/octet-stream")
            with open(os.path.join(web, name), "rb") as f:
                return self.reply(200, f.read(), ctype)
        if self.path != "/sample.jpg":
            return self.reply(404, b"<html><body>not found</body></html>", "text/html")
        with open(os.path.join(HERE, "sample.jpg"), "rb") as f:
            self.reply(200, f.read(), "image/jpeg")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        match = re.search(r"boundary=([^;\s]+)", self.headers.get("Content-Type", ""))
        if self.path != "/upload" or not match or not 0 <= length <= MAX_BODY:
            return self.reply(400, b"bad upload", "text/plain")
        body = self.rfile.read(length)
        parts = parse_multipart(body, match.group(1).encode())
        with open(self.server.log_path, "a", encoding="utf-8") as log:
            for p in parts:
                log.write(json.dumps({k: v for k, v in p.items() if k != "data"}) + "\n")
        files = [p for p in parts if p["filename"]]
        if not files:
            return self.reply(400, b"no file part", "text/plain")
        self.reply(200, files[0]["data"], "image/jpeg")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--log", required=True)
    ap.add_argument("--lifetime", type=float, default=120)
    ap.add_argument("--web", default="", help="also serve the files of this web build")
    args = ap.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.log_path = args.log
    server.web_dir = os.path.abspath(args.web) if args.web else ""
    print(server.server_address[1], flush=True)
    if server.web_dir:
        print("The example page: http://127.0.0.1:%d/index.html (serving for %d s)"
              % (server.server_address[1], args.lifetime), flush=True)
    threading.Timer(args.lifetime, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
