#!/usr/bin/env python3
"""The REST server of the synchronisation tests, on 127.0.0.1 (at --port, or
a port the system picks), with TLS when --cert and --key are given; prints
"port N" once it listens. HTTP/1.1 with keep-alive.

State: the registered clients, and the change log the clients upload
(deduplicated by change id). The library tables ("/playlists/" and the
others) answer the fixtures of --fixtures (a JSON object of path, without
query, to answer), with the objects of the uploaded changes of their table
laid over them, so a pull after an upload brings the upload back.

Request log (--log FILE): one line per request as it is read, tab
separated: method, path with query, the SESSIONID cookie ("-" without
one), the body.

Downloads: "/arrangements/" and "/songs/" with a query id answer only the
rows of that id; "/songFiles?id=N" answers the list under key N of the
fixture "/songFiles". With --content-root, "/content/NAME" is the file NAME
of that folder, and a file NAME.fault beside it changes its answer:
"status N" (that status), "cut" (the length stated, half of it sent, then
the close), "chunks beside a length" (the whole file in chunks, the head
stating half its length as well), "hang" (never answered), "lie LENGTH
SENT" (a head stating LENGTH bytes, SENT bytes of them, then nothing until
the client leaves), "lie chunked LENGTH SENT" (the same with one chunk whose
size line says LENGTH) or "trickle PIECE MS" (the file by length, PIECE
bytes of it every MS milliseconds; the file need not exist for a lie). With
--pictures, "/contentV1/visual2/PATH" is the file PATH of that folder (its
catalogues and pictures, asked for over TLS on the data host).

Faults:
  --close-after N      close the connection, without a word, right after
                       answering the Nth request (counted over the run).
  --close-on METHOD    close, without answering, on every request of that
                       method (logged all the same).

Sync answer faults (sync_answer_fault):
  --fault "METHOD PATH" STATUS BODY
                       answer that request (path with query) with the
                       status and the body text as it stands, every time.
  --huge-answer "METHOD PATH" LENGTH
                       answer that request 200 with a head stating LENGTH
                       bytes, then close without sending them.
  --padded-answer "METHOD PATH" LENGTH
                       answer that request as usual, but with blanks after
                       the JSON to LENGTH bytes, in chunks without a length.
  --cut-answer "METHOD PATH"
                       handle that request as usual (a PATCH is applied),
                       then state the answer's whole length, send half of
                       it and close.
  --lose-answer-once METHOD
                       handle the first request of that method as usual
                       (a PATCH is applied), then close without answering.

  --lawful-close "METHOD PATH" STYLE
                       answer that request as usual, then end the
                       connection as HTTP allows: "header" (Connection:
                       close), "http10" (an HTTP/1.0 answer by length) or
                       "until_close" (no length: the body ends with the
                       connection, TLS with close_notify).
  --over-long "METHOD PATH" TEXT
                       answer that request as usual, with TEXT right after
                       the body in the same write, on a kept connection.

  --reason "METHOD PATH" PHRASE
                       the reason phrase of that request's --fault answer
                       in place of the status's usual one; it may be empty.

Diagnostics: POST "/emailFile" takes its body as bytes; with --archives
DIR each body is kept there as N-FILENAME (N counts the uploads from 1,
FILENAME is the query's filename without any folder) and logged as its
length ("N bytes"); it is answered 200 with an empty object.

Measures:
  --bytes FILE         the count of body bytes answered so far, rewritten
                       after each answer (count_bytes).

Clients: POST "/clients/" registers a client under the next client id,
as the real server does: a 32-bit value, above every installation range
(the high 32 bits of an id) that the fixtures' records and the server's own
sessions use and above every client the fixtures name, so the records the
client makes stay in a range of its own. PUT "/clients/N" stores client N.
  --first-client-id N  the first registration gets N (such as one that
                       does not fit in 32 bits); the later ones as above.

Accounts: the fixture "accounts" lists accounts, each {"email", "password",
"user" (the user's object), "limit" (the most sessions it may hold;
none without), "sessions", "clients", "tables" (path to the answer given to
the account's sessions only, such as its "/playlists/", under which only
the account's own uploaded changes are laid)}. Requests that carry the headers
"email" and "password" (percent-encoded) act on that account: POST
"/sessions/" signs in (a new session with a token and an id above 2^32;
401 with a message for wrong credentials, the fixture "wrong_password"
when there is one, 403 with a body that names
"sessions" at the limit), GET "/sessions/" and "/clients/?all=true" list
the account's, DELETE "/sessions/N" signs one out. A request whose cookie is
an account session's token reads that account's "/sessions/" and
"/users/". Such requests have the three headers appended to their log
line (email, password as sent, client).
  --login-answer KIND  a sign-in answers its session as an "object" (the
                       default), an "array" of one, or an "empty" array.
  --hang-login         a sign-in is never answered.

Fixtures may also hold "/changes/", the change log the server starts with.
Table answers keep to their query (select_rows): "/songs/" simple=true
without the songs' children, needed=true only the songs that have
sections; "/arrangements/" idUser=0 the default arrangements, user=true
the user's own."""

import argparse
import json
import os
import select
import ssl
import sys
import threading
import time
import urllib.parse
from http.cookies import SimpleCookie
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

TABLES = {2: "/songs/", 3: "/arrangements/", 4: "/playlists/"}


class State:
    def __init__(self, options):
        self.lock = threading.Lock()
        self.options = options
        self.answered = 0
        self.clients = {}
        self.changes = {}
        self.fixtures = {}
        if options.fixtures:
            with open(options.fixtures) as file:
                self.fixtures = json.load(file)
        for change in self.fixtures.get("/changes/", []):
            self.changes[change["id"]] = change
        self.faults = {line: (int(status), body) for line, status, body in options.fault or []}
        self.reasons = dict(options.reason or [])
        self.archives = 0
        self.huge = {line: int(length) for line, length in options.huge_answer or []}
        self.padded = {line: int(length) for line, length in options.padded_answer or []}
        self.lawful = dict(options.lawful_close or [])
        self.over_long = dict(options.over_long or [])
        self.cut = set(options.cut_answer or [])
        self.answer_lost = False
        self.bytes_sent = 0
        self.accounts = {account["email"]: account for account in self.fixtures.get("accounts", [])}
        self.next_session = (7 << 32) + 1
        self.next_client = first_free_client(self.fixtures, self.next_session >> 32)

    def account_for(self, email, password):
        account = self.accounts.get(email)
        if account is None or account["password"] != urllib.parse.unquote(password):
            return None
        return account

    def account_of_token(self, token):
        for account in self.accounts.values():
            if any(s.get("value") == token for s in account.get("sessions", [])):
                return account
        return None

    def sign_in(self, account, client):
        sessions = account.setdefault("sessions", [])
        if "limit" in account and len(sessions) >= account["limit"]:
            return 403, "Too many sessions are signed in on this account."
        timeout = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(time.time() + 31 * 86400))
        session = {"id": self.next_session, "value": "token-%d" % self.next_session,
                   "idUser": account["user"]["id"], "idClient": int(client or 0), "timeout": timeout}
        self.next_session += 1
        sessions.append(session)
        answer = dict(session, user=account["user"])
        kind = self.options.login_answer
        return 200, [answer] if kind == "array" else [] if kind == "empty" else answer

    def sign_out(self, account, session_id):
        sessions = account.get("sessions", [])
        kept = [s for s in sessions if s["id"] != session_id]
        if len(kept) == len(sessions):
            return 404, "No such session."
        account["sessions"] = kept
        return 200, {}

    def log(self, method, path, cookie, body, login=None):
        if not self.options.log:
            return
        line = "%s\t%s\t%s\t%s" % (method, path, cookie, body)
        if login is not None:
            line += "\t%s\t%s\t%s" % login
        with open(self.options.log, "a") as file:
            file.write(line + "\n")

    def register(self, client, client_id=None):
        if client_id is None and self.options.first_client_id is not None and not self.clients:
            client_id = self.options.first_client_id
        if client_id is None:
            client_id = self.next_client
            self.next_client += 1
        client["id"] = client_id
        self.clients[client_id] = client
        return client

    def apply_changes(self, changes):
        now = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime())
        for change in changes:
            if not change.get("uploaded"):
                change["uploaded"] = now
            self.changes[change["id"]] = change

    def changes_since(self, since):
        return [c for c in self.changes.values() if not since or c["uploaded"] > since]

    def table(self, path, query, account=None):
        """A table's rows; to an account's session, its own rows where it
        has them, with only its own changes laid over them."""
        own = account.get("tables", {}) if account is not None else {}
        table = own.get(path, self.fixtures.get(path, []))
        if not all(isinstance(row, dict) for row in table):
            return table  # no rows to lay changes over: answered as it stands
        rows = {row.get("id"): row for row in table}
        for change in sorted(self.changes.values(), key=lambda c: (c.get("datetime", ""), c["id"])):
            if TABLES.get(change.get("idTable")) != path:
                continue
            if account is not None and change.get("idUser") not in (None, account["user"]["id"]):
                continue
            if change.get("change") == -1:
                rows.pop(change.get("idObject"), None)
            elif change.get("object") is not None:
                rows[change.get("idObject")] = change["object"]
        return select_rows(path, query, list(rows.values()))


def first_free_client(fixtures, server_range):
    """The lowest client id above server_range, the ranges of the
    fixtures' record ids and the clients they name."""
    taken = {server_range}

    def walk(value, key=None):
        if isinstance(value, dict):
            for name, item in value.items():
                walk(item, name)
            if key == "clients" and isinstance(value.get("id"), int):
                taken.add(value["id"])
        elif isinstance(value, list):
            for item in value:
                walk(item, key)
        elif isinstance(value, int) and not isinstance(value, bool):
            if key == "idClient":
                taken.add(value)
            elif key == "id":
                taken.add(value >> 32)
    walk(fixtures)
    return max(taken) + 1


SONG_CHILDREN = ("facts", "sections", "states", "transitions")


def select_rows(path, query, rows):
    """The rows of a table answer that its query asks for."""
    if path == "/songs/" and query.get("simple") == ["true"]:
        return [{k: v for k, v in row.items() if k not in SONG_CHILDREN} for row in rows]
    if path == "/songs/" and query.get("needed") == ["true"]:
        return [row for row in rows if row.get("sections")]
    if path != "/arrangements/":
        return rows
    if query.get("idUser") == ["0"]:
        return [row for row in rows if not row.get("idUser")]
    if query.get("user") == ["true"]:
        return [row for row in rows if row.get("idUser")]
    return rows


def sync_answer_fault(handler, state):
    """Answers a request named by --fault; true when it did."""
    huge = state.huge.get("%s %s" % (handler.command, handler.path))
    if huge is not None:
        handler.send_response(200)
        handler.send_header("Content-Length", str(huge))
        handler.end_headers()
        handler.wfile.flush()
        handler.close_connection = True
        return True
    fault = state.faults.get("%s %s" % (handler.command, handler.path))
    if fault is None:
        return False
    status, text = fault
    data = text.encode()
    handler.send_response(status, state.reasons.get("%s %s" % (handler.command, handler.path)))
    handler.send_header("Content-Type", "application/json")
    handler.send_header("Content-Length", str(len(data)))
    handler.end_headers()
    handler.wfile.write(data)
    handler.wfile.flush()
    return True


def keep_archive(state, path, data):
    """Keeps an uploaded archive in the --archives folder; its log text."""
    state.archives += 1
    if state.options.archives:
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(path).query)
        name = os.path.basename(query.get("filename", ["archive"])[0]) or "archive"
        with open(os.path.join(state.options.archives, "%d-%s" % (state.archives, name)), "wb") as file:
            file.write(data)
    return "%d bytes" % len(data)


def count_bytes(state, count):
    """Adds an answer's body bytes to the --bytes file's count."""
    if not state.options.bytes:
        return
    state.bytes_sent += count
    with open(state.options.bytes, "w") as file:
        file.write("%d\n" % state.bytes_sent)


def lose_answer(handler, state):
    """Whether the answer to this request, already handled, is to be lost."""
    if handler.command != state.options.lose_answer_once or state.answer_lost:
        return False
    state.answer_lost = True
    handler.close_connection = True
    return True


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # A head and a body written apart must not wait for the client's
    # delayed acknowledgement.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def handle_any(self):
        state = self.server.state
        if self.serve_content(state) or self.serve_picture(state):
            return
        length = int(self.headers.get("Content-Length", "0"))
        data = self.rfile.read(length)
        if urllib.parse.urlsplit(self.path).path == "/emailFile":
            with state.lock:
                body = keep_archive(state, self.path, data)
        else:
            body = data.decode("utf-8")
        cookie = SimpleCookie(self.headers.get("Cookie", ""))
        session = cookie["SESSIONID"].value if "SESSIONID" in cookie else "-"
        login = None
        if "email" in self.headers:
            login = tuple(self.headers.get(name, "") for name in ("email", "password", "client"))
        with state.lock:
            state.log(self.command, self.path, session, body, login)
            if self.command == state.options.close_on:
                self.close_connection = True
                return
            if sync_answer_fault(self, state):
                return
            if login is not None and self.account_request(state, login):
                return
            answer = self.answer(state, body, session)
            if lose_answer(self, state):
                return
            state.answered += 1
            close = state.answered == state.options.close_after
        data = json.dumps(answer).encode()
        with state.lock:
            count_bytes(state, len(data))
        line = "%s %s" % (self.command, self.path)
        padded = state.padded.get(line)
        if padded is not None:
            self.send_chunked(data + b" " * (padded - len(data)))
            return
        if line in state.cut:
            self.send_bytes(200, data, len(data) // 2)
            return
        if line in state.lawful:
            self.send_and_close(state.lawful[line], data)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data + state.over_long.get(line, "").encode())
        self.wfile.flush()
        if close:
            self.close_connection = True

    def send_and_close(self, style, data):
        """An answer after which the connection ends, as HTTP allows."""
        self.close_connection = True
        if style == "header":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            self.wfile.flush()
            return
        length = "Content-Length: %d\r\n" % len(data) if style == "http10" else ""
        version = "HTTP/1.0" if style == "http10" else "HTTP/1.1"
        head = "%s 200 OK\r\nContent-Type: application/json\r\n%s\r\n" % (version, length)
        self.wfile.write(head.encode() + data)
        self.wfile.flush()
        if style == "until_close" and hasattr(self.connection, "unwrap"):
            self.connection.unwrap()

    def account_request(self, state, login):
        """Answers a request made with an account's credentials; true when it did."""
        url = urllib.parse.urlsplit(self.path)
        if self.command == "POST" and url.path == "/sessions/" and state.options.hang_login:
            self.close_connection = True
            state.lock.release()
            try:
                threading.Event().wait()
            finally:
                state.lock.acquire()
        account = state.account_for(login[0], login[1])
        if account is None:
            self.send_json(401, state.fixtures.get("wrong_password",
                                                   "Wrong email or password.\nPlease check them and try again."))
        elif self.command == "POST" and url.path == "/sessions/":
            self.send_json(*state.sign_in(account, login[2]))
        elif self.command == "GET" and url.path == "/sessions/":
            self.send_json(200, account.get("sessions", []))
        elif self.command == "GET" and url.path == "/clients/":
            self.send_json(200, account.get("clients", []))
        elif self.command == "DELETE" and url.path.startswith("/sessions/"):
            self.send_json(*state.sign_out(account, int(url.path.split("/")[2])))
        else:
            self.send_json(404, "Not found.")
        return True

    def send_json(self, status, answer):
        """A string answer is sent as plain text, anything else as JSON."""
        data = answer.encode() if isinstance(answer, str) else json.dumps(answer).encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/plain" if isinstance(answer, str) else "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()

    def answer(self, state, body, session="-"):
        account = state.account_of_token(session)
        if account is not None and self.path in ("/sessions/", "/users/"):
            return account.get("sessions", []) if self.path == "/sessions/" else [account["user"]]
        url = urllib.parse.urlsplit(self.path)
        if account is not None and url.path in account.get("tables", {}) and url.path not in TABLES.values():
            return account["tables"][url.path]
        query = urllib.parse.parse_qs(url.query)
        download = download_answer(state, url.path, query)
        if download is not None:
            return download
        if url.path == "/clients/" and self.command == "POST":
            return state.register(json.loads(body))
        if url.path.startswith("/clients/") and self.command == "PUT":
            return state.register(json.loads(body), int(url.path.split("/")[2]))
        if url.path == "/changes/":
            state.apply_changes(json.loads(body) if body else [])
            return state.changes_since(query.get("since", [""])[0])
        if url.path in TABLES.values():
            return state.table(url.path, query, account)
        # A collection's fixture, or an empty one; the session check and the
        # settings (objects) read nothing from an empty object.
        objects = url.path in ("/sessions/", "/settings/", "/emailFile") or url.path.startswith("/clients/")
        return state.fixtures.get(url.path, {} if objects else [])

    def serve_content(self, state):
        root = state.options.content_root
        if not root or not self.path.startswith(CONTENT):
            return False
        with state.lock:
            state.log(self.command, self.path, "-", "")
        name = urllib.parse.unquote(self.path[len(CONTENT):])
        path = os.path.join(root, name)
        fault = ""
        if os.path.isfile(path + ".fault"):
            with open(path + ".fault") as file:
                fault = file.read().strip()
        if fault == "hang":
            self.close_connection = True
            threading.Event().wait()
        if fault.startswith("status "):
            self.send_bytes(int(fault.split()[1]), b"no such file")
        elif fault.startswith("lie "):
            self.send_lie(fault.split()[1:])
        elif "/" in name or name.startswith(".") or not os.path.isfile(path):
            self.send_bytes(404, b"not found")
        else:
            with open(path, "rb") as file:
                data = file.read()
            if fault == "chunks beside a length":
                self.send_chunked(data, len(data) // 2)
            elif fault.startswith("trickle "):
                self.send_trickle(data, int(fault.split()[1]), int(fault.split()[2]))
            else:
                self.send_bytes(200, data, len(data) // 2 if fault == "cut" else len(data))
        return True

    def serve_picture(self, state):
        root = state.options.pictures
        if not root or not self.path.startswith(PICTURES):
            return False
        with state.lock:
            state.log(self.command, self.path, "-", "")
        name = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path[len(PICTURES):])
        path = os.path.join(root, name)
        if name.startswith("/") or ".." in name.split("/") or not os.path.isfile(path):
            self.send_bytes(404, b"not found")
        else:
            with open(path, "rb") as file:
                self.send_bytes(200, file.read())
        return True

    def send_chunked(self, data, stated=None):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        if stated is not None:
            self.send_header("Content-Length", str(stated))
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        step = 1 << 20
        for start in range(0, len(data), step):
            part = data[start:start + step]
            self.wfile.write(b"%x\r\n" % len(part) + part + b"\r\n")
        self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()

    def send_lie(self, words):
        """A body stated far longer than what is sent of it."""
        length, sent = int(words[-2]), int(words[-1])
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if words[0] == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.wfile.write(b"%x\r\n" % length)
        else:
            self.send_header("Content-Length", str(length))
            self.end_headers()
        self.wfile.write(b"l" * sent)
        self.wfile.flush()
        # The rest never comes: the client cuts the answer, and its close
        # ends the wait.
        self.close_connection = True
        select.select([self.connection], [], [], 120)

    def send_trickle(self, data, piece, every_ms):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        for start in range(0, len(data), piece):
            self.wfile.write(data[start:start + piece])
            self.wfile.flush()
            time.sleep(every_ms / 1000.0)

    def send_bytes(self, status, data, sent=None):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data if sent is None else data[:sent])
        self.wfile.flush()
        if sent is not None and sent < len(data):
            self.close_connection = True

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = handle_any


CONTENT = "/content/"
PICTURES = "/contentV1/visual2/"


def download_answer(state, path, query):
    """The answers of the download chain, or None for any other request."""
    wanted = query.get("id", [None])[0]
    if wanted is None:
        return None
    if path in ("/arrangements/", "/songs/"):
        return [row for row in state.table(path, {}) if str(row.get("id")) == wanted]
    if path == "/songFiles":
        return state.fixtures.get("/songFiles", {}).get(wanted, [])
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--log")
    parser.add_argument("--fixtures")
    parser.add_argument("--close-after", type=int, default=0)
    parser.add_argument("--close-on")
    parser.add_argument("--fault", nargs=3, action="append", metavar=("REQUEST", "STATUS", "BODY"))
    parser.add_argument("--reason", nargs=2, action="append", metavar=("REQUEST", "PHRASE"))
    parser.add_argument("--archives")
    parser.add_argument("--huge-answer", nargs=2, action="append", metavar=("REQUEST", "LENGTH"))
    parser.add_argument("--padded-answer", nargs=2, action="append", metavar=("REQUEST", "LENGTH"))
    parser.add_argument("--lose-answer-once")
    parser.add_argument("--cut-answer", action="append")
    parser.add_argument("--lawful-close", nargs=2, action="append", metavar=("REQUEST", "STYLE"))
    parser.add_argument("--over-long", nargs=2, action="append", metavar=("REQUEST", "TEXT"))
    parser.add_argument("--bytes")
    parser.add_argument("--content-root")
    parser.add_argument("--pictures")
    parser.add_argument("--login-answer", default="object", choices=("object", "array", "empty"))
    parser.add_argument("--hang-login", action="store_true")
    parser.add_argument("--first-client-id", type=int)
    options = parser.parse_args()
    # A client opening its connections at once must not meet a full backlog
    # (the refused connect is tried again only a second later).
    ThreadingHTTPServer.request_queue_size = 64
    # The test process holds its --port bound, so that no other process takes
    # it; the server joins that bind.
    ThreadingHTTPServer.allow_reuse_port = True
    server = ThreadingHTTPServer(("127.0.0.1", options.port), Handler)
    server.daemon_threads = True
    server.state = State(options)
    if options.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        # The handshake runs in the connection's thread, not in the accepting one.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
