#!/usr/bin/env python3
"""The browser tests' loopback server.

  web_test_server.py --web BUILD_WEB --fixtures DIR --record DIR [--cors-origin ORIGIN]

Listens on 127.0.0.1 only, prints its port on the first line of stdout and
ends by itself after --lifetime seconds (or when stdin closes).

GET  /web/<file>        the web build (lienzo.js, lienzo.wasm, lienzo-control.js, ...),
                        with COEP require-corp, as a site whose pages are isolated
                        serves its scripts (a worker's script needs it there)
GET  /test.html         an empty page that loads the element
GET  /f/<name>          a file of the fixtures folder
GET  /csp/<name>        the same, under the strict Content-Security-Policy a
                        careful site sets (CSP below)
GET  /isolated/<name>   the same, cross-origin isolated (COOP same-origin, COEP
                        require-corp) and under that policy too
GET  /slow/<name>       the same file in 16 pieces, one every 150 ms
GET  /missing           404 with an HTML page
GET  /endless           bytes without end (no length announced); POST too,
                        once it has read the request body
GET  /trickle           a byte every 0.3 s, without end
POST /upload            the raw request (body and headers) is written to the
                        record folder as upload-N.body and upload-N.json; the
                        reply is the first file part's bytes as image/jpeg
POST /upload?slowly=1   the same, the body read a MiB every 100 ms
A response carries Access-Control-Allow-Origin only when --cors-origin is
given, so a second server without it stands for a refusing cross-origin host;
given one origin (not *), it also allows credentials (cookies), and its
preflight allows the headers asked for.
"""
import argparse
import http.server
import json
import mimetypes
import os
import re
import sys
import threading
import time

PAGE = b"""<!doctype html><html><head><meta charset="utf-8">
<script src="/web/lienzo-control.js"></script></head><body></body></html>"""
MAX_BODY = 64 << 20
CSP = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def cors(self):
        if self.server.cors_origin:
            self.send_header("Access-Control-Allow-Origin", self.server.cors_origin)
            if self.server.cors_origin != "*":
                self.send_header("Access-Control-Allow-Credentials", "true")
                self.send_header("Vary", "Origin")

    def reply(self, code, body, ctype, csp=False, isolated=False, embedder=False):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        if csp:
            self.send_header("Content-Security-Policy", CSP)
        if isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        if isolated or embedder:
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.cors()
        self.end_headers()
        self.wfile.write(body)

    def file(self, folder, name):
        path = os.path.realpath(os.path.join(folder, name))
        if not path.startswith(os.path.realpath(folder) + os.sep) or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        route = self.path.split("?", 1)[0]
        if route == "/test.html":
            return self.reply(200, PAGE, "text/html; charset=utf-8")
        for prefix, folder in (("/web/", self.server.web), ("/f/", self.server.fixtures),
                               ("/csp/", self.server.fixtures),
                               ("/isolated/", self.server.fixtures)):
            if route.startswith(prefix):
                data = self.file(folder, route[len(prefix):])
                if data is None:
                    break
                ctype = "application/wasm" if route.endswith(".wasm") else (
                    mimetypes.guess_type(route)[0] or "application/octet-stream")
                return self.reply(200, data, ctype, csp=prefix in ("/csp/", "/isolated/"),
                                  isolated=prefix == "/isolated/", embedder=prefix == "/web/")
        if route == "/endless":
            return self.endless(65536, 0)
        if route == "/trickle":
            return self.endless(1, 0.3)
        if route.startswith("/slow/"):
            data = self.file(self.server.fixtures, route[len("/slow/"):])
            if data is not None:
                return self.drip(data)
        self.reply(404, b"<html><body><h1>Not Found</h1></body></html>", "text/html")

    def drip(self, data):
        self.send_response(200)
        self.send_header("Content-Type", "image/jpeg")
        self.send_header("Content-Length", str(len(data)))
        self.cors()
        self.end_headers()
        step = (len(data) + 15) // 16
        for i in range(0, len(data), step):
            self.wfile.write(data[i:i + step])
            self.wfile.flush()
            time.sleep(0.15)

    def endless(self, piece, pause):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Connection", "close")
        self.cors()
        self.end_headers()
        block = b"\xa5" * piece
        try:
            while True:
                self.wfile.write(block)
                self.wfile.flush()
                if pause:
                    time.sleep(pause)
        except OSError:
            pass  # the client gave up, as it should
        self.close_connection = True

    def do_OPTIONS(self):
        self.send_response(204)
        self.cors()
        self.send_header("Access-Control-Allow-Methods", "GET, POST")
        asked = self.headers.get("Access-Control-Request-Headers", "")
        self.send_header("Access-Control-Allow-Headers", asked or "Content-Type")
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        route, _, query = self.path.partition("?")
        if route == "/endless" and 0 <= length <= MAX_BODY:
            self.rfile.read(length)
            return self.endless(65536, 0)
        if route != "/upload" or not 0 <= length <= MAX_BODY:
            return self.reply(400, b"bad upload", "text/plain")
        if "slowly=1" in query:
            body = b""
            while len(body) < length:
                piece = self.rfile.read(min(1 << 20, length - len(body)))
                if not piece:
                    return
                body += piece
                time.sleep(0.1)
        else:
            body = self.rfile.read(length)
        with self.server.lock:
            self.server.uploads += 1
            n = self.server.uploads
        base = os.path.join(self.server.record, "upload-%d" % n)
        with open(base + ".body", "wb") as f:
            f.write(body)
        with open(base + ".json", "w", encoding="utf-8") as f:
            json.dump({"headers": {k.lower(): v for k, v in self.headers.items()}}, f)
        # The first file part's bytes go back, so the control stores and shows
        # what the server received.
        match = re.search(rb'filename="[^"]*"\r\nContent-Type: [^\r]*\r\n\r\n', body)
        end = body.rfind(b"\r\n--")
        if not match or end < match.end():
            return self.reply(400, b"no file part", "text/plain")
        self.reply(200, body[match.end():end], "image/jpeg")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--web", required=True)
    ap.add_argument("--fixtures", required=True)
    ap.add_argument("--record", required=True)
    ap.add_argument("--cors-origin", default="")
    ap.add_argument("--lifetime", type=float, default=300)
    args = ap.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    # A browser that gives up on a request (a cancelled or refused fetch) is
    # no failure of the server.
    server.handle_error = lambda request, address: None
    server.web = args.web
    server.fixtures = args.fixtures
    server.record = args.record
    server.cors_origin = args.cors_origin
    server.uploads = 0
    server.lock = threading.Lock()
    print(server.server_address[1], flush=True)
    threading.Timer(args.lifetime, server.shutdown).start()
    # Ends with its parent: stdin closes when the test runner goes away.
    threading.Thread(target=lambda: (sys.stdin.read(), server.shutdown()), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
