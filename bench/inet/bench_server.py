#!/usr/bin/env python3
"""The loopback peer of bench/inet: serves the files of one folder and takes
POSTs, doing as little as it can so that the clients' own costs show.

    bench_server.py FOLDER

Listens on 127.0.0.1 at a free port and prints "PORT <n>" once it accepts.
GET /<name> sends FOLDER/<name> with sendfile(2). POST /<anything> reads the
whole body (Content-Length), keeps none of it, and answers 200 with one line
"received <n> bytes". HTTP/1.1, so clients that send "Expect: 100-continue"
(curl -F does for large bodies) get their "100 Continue" at once instead of
waiting for their own time-out.
"""
import http.server
import os
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    folder = "."

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        name = os.path.basename(self.path.split("?", 1)[0])
        path = os.path.join(self.folder, name)
        try:
            f = open(path, "rb")
        except OSError:
            self.send_error(404)
            return
        with f:
            size = os.fstat(f.fileno()).st_size
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            self.wfile.flush()
            offset = 0
            while offset < size:
                sent = os.sendfile(self.connection.fileno(), f.fileno(), offset, size - offset)
                if sent == 0:
                    break
                offset += sent

    def do_POST(self):
        remaining = int(self.headers.get("Content-Length", "0"))
        received = 0
        buf = bytearray(1 << 20)
        view = memoryview(buf)
        while remaining > 0:
            n = self.rfile.readinto(view[: min(remaining, len(buf))])
            if not n:
                break
            received += n
            remaining -= n
        body = ("received %d bytes\n" % received).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    Handler.folder = sys.argv[1] if len(sys.argv) > 1 else "."
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
