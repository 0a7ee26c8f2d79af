#!/usr/bin/env python3
"""The content server of the tests, plain HTTP/1.1 on 127.0.0.1 (at --port, or
a port the system picks), and with --tls-port, --cert and --key a second
listener with TLS serving the same files; prints "port N" for each listener,
the plain one first, once they listen.

  GET /contentV1/visual2/NAME  the file NAME (percent-decoded) of --root.
  GET /contentV1/audio/NAME, /contentV2/audio/NAME
                               the file contentV1/audio/NAME or
                               contentV2/audio/NAME (percent-decoded) of --root.

Every request path is appended to ROOT/requests.log before it is answered,
behind "tls " when it came over TLS.
A file ROOT/NAME.fault changes the answer for NAME:
  status N   that status with a short text body
  html       200 with a captive portal's HTML page
  cut        the file's length stated, half of it sent, then the close
  hang       the request read and never answered
  delay MS   the answer held back for MS milliseconds
  hold       the answer held back until the named pipe ROOT/NAME.release,
             made by the test, is opened for writing and closed again"""

import argparse
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PREFIX = "/contentV1/visual2/"
AUDIO_PREFIXES = ("/contentV1/audio/", "/contentV2/audio/")
PORTAL = b"<html><body>Sign in to the network to continue.</body></html>"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    log_lock = threading.Lock()
    log_prefix = ""

    def log_message(self, *args):
        pass

    def do_GET(self):
        with self.log_lock, open(os.path.join(self.root, "requests.log"), "a") as log:
            log.write(self.log_prefix + self.path + "\n")
        if self.path.startswith(PREFIX):
            name = urllib.parse.unquote(self.path[len(PREFIX):])
        elif self.path.startswith(AUDIO_PREFIXES):
            name = urllib.parse.unquote(self.path[1:])
        else:
            return self.answer(404, b"not found")
        path = os.path.join(self.root, name)
        fault = ""
        if os.path.isfile(path + ".fault"):
            with open(path + ".fault") as file:
                fault = file.read().strip()
        if fault.startswith("delay "):
            time.sleep(int(fault.split()[1]) / 1000.0)
        if fault == "hold":
            # Opening a pipe for reading waits for its writer, and the read
            # for the writer to close it: no polling.
            with open(path + ".release", "rb") as release:
                release.read()
        if fault.startswith("status "):
            return self.answer(int(fault.split()[1]), b"no such background")
        if fault == "html":
            return self.answer(200, PORTAL, "text/html")
        if fault == "hang":
            self.close_connection = True
            threading.Event().wait()
        if not name or not os.path.isfile(path):
            return self.answer(404, b"not found")
        with open(path, "rb") as file:
            data = file.read()
        if fault == "cut":
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.answer(200, data, "application/octet-stream")

    def answer(self, status, body, kind="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--root", required=True)
    parser.add_argument("--tls-port", type=int)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    options = parser.parse_args()
    Handler.root = options.root
    # The test process holds its --port and --tls-port bound, so that no other
    # process takes them; the server joins those binds.
    ThreadingHTTPServer.allow_reuse_port = True
    server = ThreadingHTTPServer(("127.0.0.1", options.port), Handler)
    server.daemon_threads = True
    print("port %d" % server.server_address[1], flush=True)
    if options.tls_port is not None:
        class TlsHandler(Handler):
            log_prefix = "tls "

        secure = ThreadingHTTPServer(("127.0.0.1", options.tls_port), TlsHandler)
        secure.daemon_threads = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        # The handshake runs in the connection's thread, not in the accepting one.
        secure.socket = context.wrap_socket(secure.socket, server_side=True, do_handshake_on_connect=False)
        print("port %d" % secure.server_address[1], flush=True)
        threading.Thread(target=secure.serve_forever, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
