#!/usr/bin/env python3
"""An HTTP/1.1 server for the network tests, on 127.0.0.1 (at --port, or a
port the system picks), with TLS when --cert and --key are given; prints
"port N" once it listens.

  /echo            200, a JSON body: the method, path, headers, the client's
                   port and the TLS server name the client sent.
  /raw?parts=B64,B64&close=1
                   writes the decoded parts as they stand (a whole response,
                   framing included), each part flushed on its own, then
                   keeps or closes the connection.
  /big?size=N&chunked=1
                   N bytes of body, by length or in 1 MiB chunks."""

import argparse
import base64
import json
import socket
import ssl
import sys
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BLOCK = b"x" * (1 << 20)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/echo":
            self.echo()
        elif url.path == "/raw":
            self.raw(query)
        elif url.path == "/big":
            self.big(int(query["size"][0]), "chunked" in query)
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
        for part in query["parts"][0].split(","):
            self.wfile.write(base64.b64decode(part))
            self.wfile.flush()
            # Parts arrive as separate reads on the client's side.
            time.sleep(0.05)
        self.close_connection = "close" in query

    def big(self, size, chunked):
        self.send_response(200)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(size))
        self.end_headers()
        while size > 0:
            block = BLOCK[: min(size, len(BLOCK))]
            if chunked:
                self.wfile.write(b"%x\r\n" % len(block) + block + b"\r\n")
            else:
                self.wfile.write(block)
            size -= len(block)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")


def remember_name(ssl_socket, name, _context):
    ssl_socket.sni_name = name or ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    options = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", options.port), Handler)
    server.daemon_threads = True
    if options.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        context.sni_callback = remember_name
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
