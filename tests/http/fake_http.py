#!/usr/bin/env python3
"""Byte-exact HTTP fakes for the client tests: odd chunking, compressed bodies, stalls, redirects.

fake_http.py <port>...   serves on 127.0.0.1 until killed. GET /conns answers the number of
connections accepted so far, so tests can see whether a connection was reused.
"""
import gzip
import socket
import socketserver
import struct
import sys
import threading
import time
import zlib

LOCK = threading.Lock()
CONNS = [0]

TEXT = b"The quick brown fox jumps over the lazy dog. " * 200


def gzip_with_flags(data):
    """A gzip member with FEXTRA, FNAME, FCOMMENT and FHCRC set."""
    head = bytearray(b"\x1f\x8b\x08")
    head.append(4 | 8 | 16 | 2)
    head += struct.pack("<I", 0) + b"\x00\x03"
    head += struct.pack("<H", 4) + b"abcd"
    head += b"file.txt\x00" + b"a comment\x00"
    head += struct.pack("<H", zlib.crc32(bytes(head)) & 0xFFFF)
    co = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = co.compress(data) + co.flush()
    return bytes(head) + body + struct.pack("<II", zlib.crc32(data), len(data) & 0xFFFFFFFF)


def raw_deflate(data):
    co = zlib.compressobj(9, zlib.DEFLATED, -15)
    return co.compress(data) + co.flush()


def sized_body(query):
    """n bytes of "x" (zeros for gzip) in one of the body shapes: plain, chunked, close, gzip."""
    args = dict(kv.split("=", 1) for kv in query.split("&") if "=" in kv)
    n, shape = int(args.get("n", "0")), args.get("shape", "plain")
    if shape == "plain":
        return simple(b"x" * n), True
    if shape == "close":
        return b"HTTP/1.0 200 OK\r\n\r\n" + b"x" * n, False
    extra = []
    if shape == "gzip":
        co = zlib.compressobj(9, zlib.DEFLATED, 31)
        zeros = b"\0" * 1048576
        data = b"".join(co.compress(zeros[:min(len(zeros), n - i)]) for i in range(0, n, len(zeros))) + co.flush()
        extra = ["Content-Encoding: gzip"]
    else:
        data = b"x" * n
    body = b"".join(b"%x\r\n" % len(data[i:i + 65536]) + data[i:i + 65536] + b"\r\n"
                    for i in range(0, len(data), 65536))
    return head("200 OK", ["Transfer-Encoding: chunked"] + extra) + body + b"0\r\n\r\n", True


def head(status, headers, keep=True):
    lines = ["HTTP/1.1 " + status]
    lines += headers
    if keep:
        lines += ["Connection: Keep-Alive", "Keep-Alive: timeout=5, max=100"]
    else:
        lines += ["Connection: close"]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")


def simple(body, status="200 OK", extra=(), keep=True):
    return head(status, ["Content-Length: %d" % len(body)] + list(extra), keep) + body


class Handler(socketserver.BaseRequestHandler):
    def read_request(self, buf):
        while b"\r\n\r\n" not in buf:
            self.request.settimeout(15)
            try:
                data = self.request.recv(4096)
            except OSError:
                return None, b""
            if not data:
                return None, b""
            buf += data
        req, rest = buf.split(b"\r\n\r\n", 1)
        return req.decode("latin-1"), rest

    def send(self, data):
        self.request.sendall(data)

    def handle(self):
        with LOCK:
            CONNS[0] += 1
        buf = b""
        while True:
            req, buf = self.read_request(buf)
            if req is None:
                return
            lines = req.split("\r\n")
            path = lines[0].split(" ")[1] if len(lines[0].split(" ")) > 1 else "/"
            headers = {}
            for l in lines[1:]:
                if ":" in l:
                    k, v = l.split(":", 1)
                    headers[k.strip().lower()] = v.strip()
            if not self.serve(path, headers, lines):
                return

    def serve(self, path, headers, lines):
        """Answers one request; False closes the connection."""
        p = path.split("?")[0]
        if p == "/conns":
            with LOCK:
                n = CONNS[0]
            self.send(simple(str(n).encode()))
        elif p == "/plain":
            self.send(simple(b"hello"))
        elif p == "/plain-notimeout":
            self.send(b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: Keep-Alive\r\n\r\nhello")
        elif p == "/nolength-close":
            self.send(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + TEXT)
            return False
        elif p == "/chunked":
            self.send(head("200 OK", ["Transfer-Encoding: chunked"]) + b"4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n")
        elif p == "/chunk-ext":
            self.send(head("200 OK", ["Transfer-Encoding: chunked"]) +
                      b"1a;name=value\r\n" + b"abcdefghijklmnopqrstuvwxyz" + b"\r\n0\r\nX-Trailer: 1\r\n\r\n")
        elif p == "/chunk-split":
            self.send(head("200 OK", ["Transfer-Encoding: chunked"]) + b"4\r")
            for piece in (b"\nWi", b"ki\r", b"\n5\r\npedia\r", b"\n0\r\n\r\n"):
                time.sleep(0.2)
                self.send(piece)
        elif p == "/chunk-truncated":
            self.send(head("200 OK", ["Transfer-Encoding: chunked"], keep=False) + b"4\r\nWiki\r\n5\r\npe")
            return False
        elif p == "/chunk-no-end":
            # Whole chunks, then the connection ends without the closing chunk of size 0.
            self.send(head("200 OK", ["Transfer-Encoding: chunked"]) + b"4\r\nWiki\r\n5\r\npedia\r\n")
            return False
        elif p == "/chunk-cut-in-size":
            # The connection ends inside a chunk-size line.
            self.send(head("200 OK", ["Transfer-Encoding: chunked"]) + b"4\r\nWiki\r\n1")
            return False
        elif p == "/chunk-gzip":
            z = gzip.compress(TEXT)
            body = b""
            for i in range(0, len(z), 100):
                piece = z[i:i + 100]
                body += b"%x\r\n" % len(piece) + piece + b"\r\n"
            self.send(head("200 OK", ["Transfer-Encoding: chunked", "Content-Encoding: gzip"]) + body + b"0\r\n\r\n")
        elif p == "/gzip-flags":
            self.send(simple(gzip_with_flags(TEXT), extra=["Content-Encoding: gzip"]))
        elif p == "/gzip-corrupt":
            z = bytearray(gzip.compress(TEXT))
            z[-8] ^= 0xFF   # CRC-32 of the trailer
            self.send(simple(bytes(z), extra=["Content-Encoding: gzip"]))
        elif p == "/gzip-truncated":
            z = gzip.compress(TEXT)
            self.send(simple(z[: len(z) // 2], extra=["Content-Encoding: gzip"]))
        elif p == "/deflate-zlib":
            self.send(simple(zlib.compress(TEXT), extra=["Content-Encoding: deflate"]))
        elif p == "/deflate-raw":
            self.send(simple(raw_deflate(TEXT), extra=["Content-Encoding: deflate"]))
        elif p == "/empty":
            self.send(simple(b""))
        elif p == "/notfound":
            self.send(simple(b"<html>not here</html>", "404 Not Found"))
        elif p == "/notfound-chunked":
            self.send(head("404 Not Found", ["Transfer-Encoding: chunked"]) + b"5\r\nnope!\r\n0\r\n\r\n")
        elif p == "/redirect-relative":
            self.send(simple(b"moved", "301 Moved Permanently", ["Location: plain"]))
        elif p == "/redirect-307":
            self.send(simple(b"", "307 Temporary Redirect", ["Location: /chunked"]))
        elif p == "/redirect-loop":
            self.send(simple(b"again", "302 Found", ["Location: /redirect-loop"]))
        elif p == "/not-modified-always":
            self.send(head("304 Not Modified", []))
        elif p == "/stale":
            # Promises keep-alive but hangs up right after the answer.
            self.send(simple(b"stale", extra=[]))
            time.sleep(0.1)
            return False
        elif p == "/stall-header":
            time.sleep(4)
            return False
        elif p == "/stall-body":
            self.send(head("200 OK", ["Content-Length: 100"]) + b"0123456789")
            time.sleep(4)
            return False
        elif p == "/slow":
            time.sleep(1.5)
            self.send(simple(b"slow"))
        elif p == "/xml-latin1":
            self.send(simple(b'<?xml version="1.0" encoding="ISO-8859-1"?><r>caf\xe9</r>',
                             extra=["Content-Type: text/xml"]))
        elif p == "/xml-utf8":
            self.send(simple('<?xml version="1.0" encoding="UTF-8"?><r>caf\u00e9</r>'.encode("utf-8"),
                             extra=["Content-Type: text/xml"]))
        elif p == "/not-xml":
            self.send(simple(b"Service unavailable, please log in"))
        elif p == "/sized":
            data, keep = sized_body(path.split("?", 1)[1] if "?" in path else "")
            try:
                self.send(data)
            except OSError:
                return False   # the client stopped reading
            return keep
        elif p.startswith("/head"):
            # The request head as received, for checking its exact bytes.
            self.send(simple(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")))
        else:
            self.send(simple(b"unknown", "404 Not Found"))
        return True


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


if __name__ == "__main__":
    servers = [Server(("127.0.0.1", int(p)), Handler) for p in sys.argv[1:]]
    for s in servers[1:]:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    servers[0].serve_forever()
