#!/usr/bin/env python3
"""An HTTP/1.1 server for tests that need a peer misbehaving on demand.

Listens on 127.0.0.1 (port 0 unless --port is given) and prints "PORT <n>" on
its first line of output once it accepts connections. With --tls-cert and
--tls-key it speaks https instead.

Routes (any method unless said otherwise):
  /status/<code>                 that status with a small HTML body
  /status/<code>?reason=R        the same with R (percent-encoded, any bytes but
                                 CR and LF) as the status line's reason phrase
  /bytes?size=N                  N bytes of the pattern, with Content-Length
  /chunked?size=N&chunk=K        N bytes of the pattern, chunked, K per chunk
  /reset?size=N&after=K          announces N bytes, sends K, then resets (RST)
  /short?size=N&send=K           announces N bytes, sends K, then closes (FIN)
  /drip?count=C&interval=S       C bytes, one every S seconds
  /hang                          reads the whole request and never answers
  /sip?first=N&pause=S           reads N bytes of the request body, nothing for S
                                 seconds, then the rest; answers 200 "ok"
  /redirect/<n>                  302 to /redirect/<n-1>; /redirect/0 answers 200
  /redirect-to?url=U             302 to U
  /echo                          JSON: method, path, version, headers (in
                                 order), body_length, body_sha256
  /mirror                        200 with the request's body as its own, so a
                                 client that stores replies captures exactly
                                 what it sent

The pattern: byte i of a body is (i % 251) ^ ((i >> 20) & 0xff), so a client can
check any body, however long, without the server keeping it.
"""
import argparse
import hashlib
import http.server
import json
import select
import socket
import ssl
import struct
import sys
import time
import urllib.parse

BLOCK = 1 << 20
# i % 251 for a whole block starting at any offset: slice it from the right place.
_BASE = bytes(i % 251 for i in range(BLOCK + 251))
_XOR = [bytes(j ^ x for j in range(256)) for x in range(256)]


def pattern(offset, length):
    """The pattern bytes [offset, offset + length)."""
    parts = []
    while length > 0:
        block, start = divmod(offset, BLOCK)
        take = min(length, BLOCK - start)
        shift = (offset - start) % 251
        data = _BASE[shift + start:shift + start + take]
        key = block & 0xFF
        parts.append(data.translate(_XOR[key]) if key else data)
        offset += take
        length -= take
    return parts[0] if len(parts) == 1 else b"".join(parts)


def pattern_blocks(total, piece=BLOCK):
    offset = 0
    while offset < total:
        n = min(piece, total - offset)
        yield pattern(offset, n)
        offset += n


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FaultServer/1"

    def log_message(self, fmt, *args):  # keep the output to the PORT line
        pass

    # -- helpers --------------------------------------------------------
    def query(self):
        parsed = urllib.parse.urlsplit(self.path)
        q = {k: v[-1] for k, v in urllib.parse.parse_qs(parsed.query).items()}
        return parsed.path, q

    def read_body(self):
        te = self.headers.get("Transfer-Encoding", "")
        if "chunked" in te.lower():
            body = bytearray()
            while True:
                line = self.rfile.readline()
                size = int(line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return bytes(body)
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(length) if length > 0 else b""

    def send_simple(self, code, body, ctype="text/plain", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    # -- dispatch -------------------------------------------------------
    def handle_any(self):
        path, q = self.query()
        if path not in ("/hang", "/echo", "/mirror", "/sip"):
            # Consume a request body so keep-alive stays in step.
            self.read_body()
        try:
            if path.startswith("/status/"):
                return self.r_status(int(path.split("/")[2]), self.raw_reason())
            route = {
                "/bytes": self.r_bytes,
                "/chunked": self.r_chunked,
                "/reset": self.r_reset,
                "/short": self.r_short,
                "/drip": self.r_drip,
                "/hang": self.r_hang,
                "/sip": self.r_sip,
                "/redirect-to": self.r_redirect_to,
                "/echo": self.r_echo,
                "/mirror": self.r_mirror,
            }.get(path)
            if route:
                return route(q)
            if path.startswith("/redirect/"):
                return self.r_redirect(int(path.split("/")[2]))
            self.send_simple(404, b"no such route\n")
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = handle_any

    # -- routes ---------------------------------------------------------
    def raw_reason(self):
        """The reason= of the query as the bytes it encodes (latin-1 keeps each byte)."""
        query = urllib.parse.urlsplit(self.path).query
        values = urllib.parse.parse_qs(query, encoding="latin-1").get("reason")
        return values[-1] if values else None

    def r_status(self, code, raw_reason=None):
        reason = http.server.BaseHTTPRequestHandler.responses.get(code, ("Status",))[0]
        if raw_reason is not None:
            self.send_response(code, raw_reason)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = ("<html><head><title>%d %s</title></head><body><h1>%d %s</h1>"
                "<p>The fault server answered with this status on purpose.</p>"
                "</body></html>\n" % (code, reason, code, reason)).encode()
        self.send_simple(code, body, "text/html; charset=utf-8")

    def r_bytes(self, q):
        size = int(q.get("size", "0"))
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        if self.command != "HEAD":
            for block in pattern_blocks(size):
                self.wfile.write(block)

    def r_chunked(self, q):
        size = int(q.get("size", "0"))
        chunk = max(1, int(q.get("chunk", "1000")))
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for block in pattern_blocks(size, chunk):
            self.wfile.write(b"%x\r\n%s\r\n" % (len(block), block))
        self.wfile.write(b"0\r\n\r\n")

    def r_reset(self, q):
        size = int(q.get("size", "100000"))
        after = int(q.get("after", "1000"))
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        self.wfile.write(pattern(0, after))
        self.wfile.flush()
        time.sleep(0.05)  # let the bytes leave before the reset
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                   struct.pack("ii", 1, 0))
        self.close_connection = True
        self.connection.close()

    def r_short(self, q):
        size = int(q.get("size", "10000"))
        send = int(q.get("send", "100"))
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        self.wfile.write(pattern(0, send))
        self.close_connection = True

    def r_drip(self, q):
        count = int(q.get("count", "10"))
        interval = float(q.get("interval", "2"))
        self.send_response(200)
        self.send_header("Content-Length", str(count))
        self.end_headers()
        for i in range(count):
            self.wfile.write(pattern(i, 1))
            self.wfile.flush()
            if self.wait_for_close(interval):
                break
        self.close_connection = True

    def r_sip(self, q):
        length = int(self.headers.get("Content-Length", "0") or "0")
        first = min(length, int(q.get("first", "65536")))
        got = 0
        while got < first:
            piece = self.rfile.read(min(65536, first - got))
            if not piece:
                return
            got += len(piece)
        time.sleep(float(q.get("pause", "2")))
        while got < length:
            piece = self.rfile.read(min(1 << 20, length - got))
            if not piece:
                return
            got += len(piece)
        self.send_simple(200, b"ok\n")

    def r_hang(self, q):
        self.read_body()
        self.wait_for_close(120)
        self.close_connection = True

    def wait_for_close(self, seconds):
        """Sleeps up to `seconds`; True when the client went away meanwhile."""
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return False
            ready, _, _ = select.select([self.connection], [], [], left)
            if ready:
                try:
                    if not self.connection.recv(4096, socket.MSG_PEEK):
                        return True
                except OSError:
                    return True
                time.sleep(min(left, 0.05))

    def r_redirect(self, n):
        if n <= 0:
            return self.send_simple(200, b"redirect chain ended\n")
        self.send_simple(302, b"moved\n", extra=[("Location", "/redirect/%d" % (n - 1))])

    def r_redirect_to(self, q):
        self.send_simple(302, b"moved\n", extra=[("Location", q.get("url", "/"))])

    def r_echo(self, q):
        body = self.read_body()
        answer = {
            "method": self.command,
            "path": self.path,
            "version": self.request_version,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body_length": len(body),
            "body_sha256": hashlib.sha256(body).hexdigest(),
        }
        self.send_simple(200, json.dumps(answer).encode(), "application/json")

    def r_mirror(self, q):
        self.send_simple(200, self.read_body(), "application/octet-stream")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--tls-cert")
    ap.add_argument("--tls-key")
    args = ap.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    if args.tls_cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.tls_cert, args.tls_key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
