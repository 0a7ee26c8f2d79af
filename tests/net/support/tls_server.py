#!/usr/bin/env python3
"""TLS servers for the network tests, on 127.0.0.1 at ports the system picks:
one listener for each certificate named in --names (NAME.pem and NAME.key in
--certs), or a plain one for the name "plain"; their ports are printed as
"port N" lines in the order of the names. The name "tls1.1" serves the
"server" certificate over TLS 1.0 and 1.1 alone, at the security level those
still need.

Each TLS connection gets one answer line: "sni=NAME" with the server name the
client sent (empty without one), once the client has sent a line; the server
then ends TLS with close_notify and closes. A plain listener answers an HTTP
error at once and closes, as a web server on the wrong port would. The name
"drip" is a listener that reads the client's first bytes, answers the
header of a TLS record and then one byte of it every half second, so that
the handshake never ends, until the client leaves."""

import argparse
import os
import select
import socket
import ssl
import sys
import threading
import warnings


def remember_name(ssl_socket, name, _context):
    ssl_socket.sni_name = name or ""


def serve_tls(connection, context):
    try:
        with context.wrap_socket(connection, server_side=True) as tls:
            tls.recv(4096)
            tls.sendall(("sni=%s\n" % getattr(tls, "sni_name", "")).encode())
            tls.unwrap().close()
    except (ssl.SSLError, OSError):
        pass


def serve_plain(connection):
    with connection:
        try:
            connection.sendall(b"HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n")
        except OSError:
            pass


# A hostile server: a record header, then one byte every half second, so
# that a deadline pushed back by every byte never comes. Between bytes it
# waits on the client, and stops as soon as the client has closed or written
# again; the tests wait on the connection's failure, within their own
# deadline.
def serve_drip(connection):
    with connection:
        try:
            connection.recv(4096)
            connection.sendall(b"\x16\x03\x03\x40\x00")
            for _ in range(0x4000):
                if select.select([connection], [], [], 0.5)[0]:
                    return
                connection.sendall(b"\x02")
        except OSError:
            pass


def accept_loop(listener, context):
    while True:
        connection, _ = listener.accept()
        if context == "drip":
            target, args = serve_drip, (connection,)
        elif context is None:
            target, args = serve_plain, (connection,)
        else:
            target, args = serve_tls, (connection, context)
        threading.Thread(target=target, args=args, daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--certs", default=".")
    parser.add_argument("--names", required=True)
    options = parser.parse_args()
    listeners = []
    for name in options.names.split(","):
        context = None
        if name == "tls1.1":
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.set_ciphers("DEFAULT:@SECLEVEL=0")
            # Old on purpose: a client must refuse these versions.
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)
                context.minimum_version = ssl.TLSVersion.TLSv1
                context.maximum_version = ssl.TLSVersion.TLSv1_1
            base = os.path.join(options.certs, "server")
            context.load_cert_chain(base + ".pem", base + ".key")
        elif name == "drip":
            context = "drip"
        elif name != "plain":
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            base = os.path.join(options.certs, name)
            context.load_cert_chain(base + ".pem", base + ".key")
            context.sni_callback = remember_name
        listeners.append((socket.create_server(("127.0.0.1", 0)), context))
    for listener, _ in listeners:
        print("port %d" % listener.getsockname()[1])
    sys.stdout.flush()
    for listener, context in listeners[1:]:
        threading.Thread(target=accept_loop, args=(listener, context), daemon=True).start()
    accept_loop(*listeners[0])


if __name__ == "__main__":
    sys.exit(main())
