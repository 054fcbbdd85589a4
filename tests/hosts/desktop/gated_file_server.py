#!/usr/bin/env python3
"""Serves one file over HTTP on 127.0.0.1, holding back its second half.

  gated_file_server.py FILE GATE

Prints "PORT <n>" once it accepts connections. Every GET answers 200 with
FILE's bytes and their Content-Length: the first half at once, the rest only
once the path GATE exists, so a test can act while a download is surely
under way. With GATE "-" the whole file goes at once. A POST has its first
MiB read, the rest only once GATE exists, and is answered 200 with FILE.
"""
import http.server
import os
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def wait_for_gate(self):
        gate = sys.argv[2]
        deadline = time.monotonic() + 60
        while gate != "-" and not os.path.exists(gate) and time.monotonic() < deadline:
            time.sleep(0.02)

    def do_GET(self):
        with open(sys.argv[1], "rb") as f:
            body = f.read()
        half = len(body) // 2
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[:half])
        self.wfile.flush()
        self.wait_for_gate()
        self.wfile.write(body[half:])
        self.wfile.flush()

    def do_POST(self):
        left = int(self.headers.get("Content-Length", "0"))
        first = min(left, 1 << 20)
        self.rfile.read(first)
        left -= first
        self.wait_for_gate()
        while left > 0:
            got = self.rfile.read(min(left, 1 << 16))
            if not got:
                return
            left -= len(got)
        self.do_GET_whole()

    def do_GET_whole(self):
        with open(sys.argv[1], "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
