#!/usr/bin/env python3
# A TLS server that sends an answer in chosen records: the status line's CR ends the first record,
# its LF starts the second. One connection at a time, for as long as the driver lets it run.
import socket, ssl, sys, time

port, cert, key = int(sys.argv[1]), sys.argv[2], sys.argv[3]
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.minimum_version = ctx.maximum_version = ssl.TLSVersion.TLSv1_2
ctx.load_cert_chain(cert, key)
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", port))
srv.listen(4)
while True:
    raw, _ = srv.accept()
    try:
        conn = ctx.wrap_socket(raw, server_side=True)
        conn.settimeout(10)
        conn.recv(4096)
        conn.send(b"HTTP/1.1 200 OK\r")
        time.sleep(0.3)
        conn.send(b"\nContent-Length: 4\r\n\r\nbody")
        time.sleep(2)
        conn.close()
    except Exception:
        raw.close()
