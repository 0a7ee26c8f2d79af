#!/usr/bin/env python3
"""A recording HTTP proxy for the network tests, on 127.0.0.1 (or the
address of --host) at a port the system picks, printed as "port N". CONNECT opens a tunnel; a request in
absolute form is passed on. Either way the server is 127.0.0.1 at the port
that --port-map gives for the requested one ("443:P1,80:P2"). Every byte the
client sends is appended to the --log file. With --refuse every request is
answered 407."""

import argparse
import socket
import sys
import threading
import urllib.parse


def relay(source, target, log_path):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            if log_path:
                with open(log_path, "ab") as log:
                    log.write(data)
            target.sendall(data)
    except OSError:
        pass
    finally:
        try:
            target.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def serve(client, options, ports):
    with client:
        head = b""
        while b"\r\n\r\n" not in head:
            data = client.recv(65536)
            if not data:
                return
            head += data
        with open(options.log, "ab") as log:
            log.write(head)
        if options.refuse:
            client.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n")
            return
        method, target_text = head.split(b" ")[0:2]
        if method == b"CONNECT":
            port = int(target_text.rsplit(b":", 1)[1])
        else:
            port = urllib.parse.urlsplit(target_text.decode()).port or 80
        server = socket.create_connection(("127.0.0.1", ports.get(port, port)))
        with server:
            if method == b"CONNECT":
                client.sendall(b"HTTP/1.1 200 Connection established\r\nContent-Length: 5\r\n\r\n")
            else:
                server.sendall(head)
            back = threading.Thread(target=relay, args=(server, client, None), daemon=True)
            back.start()
            relay(client, server, options.log)
            back.join()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-map", default="")
    parser.add_argument("--log", required=True)
    parser.add_argument("--refuse", action="store_true")
    parser.add_argument("--host", default="127.0.0.1")
    options = parser.parse_args()
    ports = {}
    for pair in filter(None, options.port_map.split(",")):
        source, target = pair.split(":")
        ports[int(source)] = int(target)
    family = socket.AF_INET6 if ":" in options.host else socket.AF_INET
    listener = socket.create_server((options.host, 0), family=family)
    print("port %d" % listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, options, ports), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
