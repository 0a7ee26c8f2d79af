#!/usr/bin/env python3
"""An HTTP/1.1 server for the network tests, on 127.0.0.1 (at --port, or a
port the system picks), with TLS when --cert and --key are given; prints
"port N" once it listens.

  /echo            200, a JSON body: the method, path, headers, the client's
                   port and the TLS server name the client sent.
  /raw?parts=B64,B64&close=1&gate=1
                   writes the decoded parts as they stand (a whole response,
                   framing included), each part flushed on its own, then
                   keeps or closes the connection; with gate, each part after
                   the first waits for a line on the standard input.
  /big?size=N&chunked=1&chunk=K
                   N bytes of body, by length or in chunks of K bytes (1 MiB
                   without chunk), written about 1 MiB at a time.
  /drip?size=N&every=S&burst=B
                   a head stating N bytes of body, then B bytes of it at once
                   (none without burst), then one byte every S seconds, until
                   the body is whole or the client leaves.
  /fault?key=K&kind=KIND&times=N
                   the first N requests for K (all of them without times)
                   meet the fault, later ones get 200 "ok K". Kinds: 500
                   (a whole 500 answer), fin or reset (the connection ends,
                   orderly or with a reset, 10 bytes into a 100-byte body),
                   early (it ends before the head), notify (TLS ends with
                   close_notify before the head), stall (no answer until the
                   client closes), hangup (a whole 200 answer, then the
                   connection ends, as a server ends a kept connection
                   that idles).
  /stats?reset=1   200, JSON: hits per fault key, connections accepted and
                   the most open at once (not counting the ones that only
                   asked for stats), then forgets them when asked."""

import argparse
import base64
import json
import select
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BLOCK = b"x" * (1 << 20)
BLOCK_VIEW = memoryview(BLOCK)

LOCK = threading.Lock()
GATE_LOCK = threading.Lock()
STATS = {"hits": {}, "connections": 0, "open": 0, "max_open": 0}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # A head and a body written apart must not wait for the client's
    # delayed acknowledgement.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    counted = False

    def finish(self):
        self.uncount()
        super().finish()

    def uncount(self):
        if self.counted:
            self.counted = False
            with LOCK:
                STATS["open"] -= 1

    def count_connection(self):
        if self.counted:
            return
        self.counted = True
        with LOCK:
            STATS["connections"] += 1
            STATS["open"] += 1
            STATS["max_open"] = max(STATS["max_open"], STATS["open"])

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/stats":
            self.stats("reset" in query)
            return
        self.count_connection()
        if url.path == "/echo":
            self.echo()
        elif url.path == "/raw":
            self.raw(query)
        elif url.path == "/fault":
            self.fault(query)
        elif url.path == "/drip":
            self.drip(int(query["size"][0]), float(query["every"][0]), int(query.get("burst", ["0"])[0]))
        elif url.path == "/big":
            chunk = int(query.get("chunk", [str(len(BLOCK))])[0])
            self.big(int(query["size"][0]), chunk if "chunked" in query else 0)
        else:
            self.send_error(404)

    do_POST = do_GET
    do_DELETE = do_GET

    def echo(self):
        length = int(self.headers.get("Content-Length", "0"))
        answer = {
            "method": self.command,
            "path": self.path,
            "headers": dict(self.headers.items()),
            "body": self.rfile.read(length).decode("latin-1"),
            "port": self.client_address[1],
            "sni": getattr(self.connection, "sni_name", ""),
        }
        data = json.dumps(answer).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def raw(self, query):
        for index, part in enumerate(query["parts"][0].split(",")):
            if index > 0 and "gate" in query:
                # The test opens the gate once the client has read every
                # part before this one, so each part is a read of its own.
                with GATE_LOCK:
                    sys.stdin.readline()
            self.wfile.write(base64.b64decode(part))
            self.wfile.flush()
        self.close_connection = "close" in query

    def answer(self, status, data):
        self.send_response(status)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def stats(self, reset):
        with LOCK:
            data = json.dumps(STATS).encode()
            if reset:
                STATS.update({"hits": {}, "connections": 0, "max_open": STATS["open"]})
        self.answer(200, data)

    def fault(self, query):
        key = query["key"][0]
        times = int(query.get("times", ["1000000"])[0])
        with LOCK:
            hit = STATS["hits"].get(key, 0) + 1
            STATS["hits"][key] = hit
        kind = query["kind"][0] if hit <= times else "ok"
        if kind == "ok":
            self.answer(200, b"ok " + key.encode())
            return
        if kind == "500":
            self.answer(500, b"fault")
            return
        self.close_connection = True
        if kind == "hangup":
            self.answer(200, b"ok " + key.encode())
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
        elif kind in ("fin", "reset"):
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + b"y" * 10)
            self.wfile.flush()
        elif kind == "stall":
            select.select([self.connection], [], [], 30)
        elif kind == "notify":
            self.connection.unwrap()
        # The client may connect again as soon as it sees the end.
        self.uncount()
        if kind == "reset":
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()

    def drip(self, size, every, burst):
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        self.wfile.write(b"d" * burst)
        self.wfile.flush()
        for _ in range(size - burst):
            time.sleep(every)
            self.wfile.write(b"d")
            self.wfile.flush()

    def big(self, size, chunk):
        self.send_response(200)
        if chunk:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(size))
        self.end_headers()
        # Small chunks go out many to a write, so that the server's cost per
        # byte stays that of large ones.
        while size > 0:
            if not chunk:
                block = BLOCK[: min(size, len(BLOCK))]
                size -= len(block)
                self.wfile.write(block)
                continue
            parts = []
            batch = 0
            while size > 0 and batch < len(BLOCK):
                length = min(size, chunk)
                parts.append(b"%x\r\n" % length)
                parts.append(BLOCK_VIEW[:length])
                parts.append(b"\r\n")
                size -= length
                batch += length
            self.wfile.write(b"".join(parts))
        if chunk:
            self.wfile.write(b"0\r\n\r\n")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    # The test process holds its --port bound, so that no other process takes
    # it; the server joins that bind.
    allow_reuse_port = True

    def handle_error(self, request, client_address):
        # Clients that end connections early are what the fault tests do.
        pass


def remember_name(ssl_socket, name, _context):
    ssl_socket.sni_name = name or ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    options = parser.parse_args()
    server = Server(("127.0.0.1", options.port), Handler)
    if options.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        context.sni_callback = remember_name
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
