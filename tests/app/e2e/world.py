"""The world of one end-to-end run: a folder of its own, the per-run
certificates, the generated library served by the local REST server over
TLS, an X server of its own and the program itself, with its sound written
to a file by SDL's disk driver. Python 3's standard library only."""

import os
import shutil
import signal
import sqlite3
import struct
import subprocess
import tempfile
import time
import zlib
import ctypes
import ctypes.util

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
NET_SUPPORT = os.path.join(SOURCE, "tests", "net", "support")
RATE = 44100


class Failure(Exception):
    pass


# The deadlines of the steps that wait on the program's window, files and
# servers (10 s and more) stretch this many times: a machine of two cores
# shared with other work has been seen to take over 10 s over one step. A
# passing step returns as soon as its condition holds, so the stretch costs it
# nothing; the shorter deadlines are bounds that the song's own timing sets,
# and stay as they are.
SLOW_MACHINE = 3


# Called between two looks of wait_for: what answers a question the program
# may put at any moment, whatever step runs.
interruptions = []


def wait_for(condition, seconds, what):
    """Polls the condition until it holds; a Failure naming what when the
    deadline passes first. The time the interruptions take counts neither
    against the deadline nor before a condition that already holds: the
    steps time the program by when their waits end."""
    if seconds >= 10:
        seconds *= SLOW_MACHINE
    give_up = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > give_up:
            raise Failure("gave up waiting for " + what)
        interrupted = time.monotonic()
        for interruption in interruptions:
            interruption()
        give_up += time.monotonic() - interrupted
        time.sleep(0.05)


def wait_steady(condition, seconds, what, hold=0.5):
    """As wait_for, but the condition must hold on every look for hold
    seconds: the controls slide between their layouts, and a look part way
    can find the colour of the layout that is yet to come."""
    since = [None]

    def steady():
        if not condition():
            since[0] = None
            return False
        since[0] = since[0] or time.monotonic()
        return time.monotonic() - since[0] >= hold
    return wait_for(steady, seconds, what)


def start_printing_port(command, **options):
    """Starts a server that prints "port N" once it listens; (process, N)."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True, **options)
    line = process.stdout.readline()
    if not line.startswith("port "):
        process.kill()
        raise Failure("%s did not start" % command[0])
    return process, int(line.split()[1])


def stop(process):
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Library:
    """The generated library, its certificates and the REST server (which
    also serves the content: song files, pictures and previews)."""

    def __init__(self, generator, folder):
        self.folder = folder
        # Each song's tones in the order its arrangement plays them, and its
        # extra sections' tones.
        self.tones = {}
        self.extras = {}
        # The acoustic track's tone of a song that has one.
        self.acoustic = {}
        listing = subprocess.run([generator, os.path.join(folder, "library")], check=True, text=True,
                                 stdout=subprocess.PIPE).stdout
        for line in listing.splitlines():
            if line.startswith("acoustic "):
                _, song, hertz = line.split()
                self.acoustic[int(song)] = float(hertz)
                continue
            kind, song, state, hertz, seconds = line.split()
            listed = self.tones if kind == "song" else self.extras
            listed.setdefault(int(song), []).append((state, float(hertz), float(seconds)))
        self.certs = os.environ.get("LUMIVOX_TEST_CERTS") or ""
        if not self.certs or not os.path.isfile(os.path.join(self.certs, "ca.pem")):
            self.certs = os.path.join(folder, "certs")
            os.makedirs(self.certs, exist_ok=True)
            subprocess.run(["bash", os.path.join(NET_SUPPORT, "make-certs.sh"), self.certs], check=True)
        self.requests = os.path.join(folder, "requests.log")
        # More options of the REST server, for every start.
        self.options = []
        self.server = None
        self.port = 0
        self.site = None
        self.site_port = 0

    def content(self, name):
        return os.path.join(self.folder, "library", "content", name)

    def start(self, port=0):
        if self.site is None:
            self.site, self.site_port = start_printing_port(
                ["python3", os.path.join(NET_SUPPORT, "content_server.py"), "--root",
                 os.path.join(self.folder, "library", "site")])
        self.server, self.port = start_printing_port(
            ["python3", os.path.join(NET_SUPPORT, "rest_server.py"), "--port", str(port),
             "--cert", os.path.join(self.certs, "server.pem"), "--key", os.path.join(self.certs, "server.key"),
             "--log", self.requests, "--fixtures", os.path.join(self.folder, "library", "fixtures.json"),
             "--content-root", os.path.join(self.folder, "library", "content"),
             "--pictures", os.path.join(self.folder, "library", "pictures"),
             "--archives", self.folder, *self.options])

    def stop(self):
        stop(self.server)
        self.server = None

    def stop_all(self):
        self.stop()
        stop(self.site)
        self.site = None

    def site_requests(self):
        try:
            with open(os.path.join(self.folder, "library", "site", "requests.log")) as file:
                return file.read().splitlines()
        except FileNotFoundError:
            return []

    def request_lines(self):
        if not os.path.exists(self.requests):
            return []
        with open(self.requests, errors="replace") as file:
            return [line.rstrip("\n").split("\t") for line in file]

    def requested(self, method, path_start):
        return [line for line in self.request_lines()
                if len(line) > 1 and line[0] == method and line[1].startswith(path_start)]

    def environment(self):
        """What points the program at this server."""
        return {"LUMIVOX_TEST_REST_HOST": "localhost", "LUMIVOX_TEST_PORT_MAP": "443:%d,80:%d" % (self.port, self.site_port),
                "SSL_CERT_FILE": os.path.join(self.certs, "ca.pem")}


class XServer:
    """Xvfb on the first free display number."""

    def __init__(self, width=1280, height=800):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp"],
            pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while True:
            digit = os.read(read_end, 1)
            if not digit or digit == b"\n":
                break
            number += digit
        os.close(read_end)
        if not number:
            raise Failure("Xvfb did not start")
        self.display = ":" + number.decode()

    def run(self, *arguments):
        return subprocess.run(list(arguments), env=dict(os.environ, DISPLAY=self.display), text=True,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout

    def screenshot(self):
        """(width, height, rows of RGB bytes) of the root window."""
        dump = subprocess.run(["xwd", "-silent", "-root", "-display", self.display], check=True,
                              stdout=subprocess.PIPE).stdout
        fields = struct.unpack(">25I", dump[:100])
        header, width, height = fields[0], fields[4], fields[5]
        msb_first, bits, line = fields[7] != 0, fields[11], fields[12]
        masks = fields[14:17]
        colours = fields[19]
        start = header + colours * 12
        size = bits // 8
        shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
        rows = []
        order = "big" if msb_first else "little"
        if size in (3, 4) and masks == (0xFF0000, 0xFF00, 0xFF):
            # Byte slices: each colour's byte of every pixel at once. Xvfb's
            # 24-bit screen comes packed in 3 bytes a pixel; the pixel by
            # pixel way below takes about a second a screen, which the
            # song-timing steps cannot spare between their looks.
            offsets = [size - 1 - shift // 8 if msb_first else shift // 8 for shift in shifts]
            for y in range(height):
                pixels = dump[start + y * line: start + y * line + width * size]
                row = bytearray(width * 3)
                for channel in range(3):
                    row[channel::3] = pixels[offsets[channel]::size]
                rows.append(bytes(row))
            return width, height, rows
        for y in range(height):
            row = bytearray(width * 3)
            at = start + y * line
            for x in range(width):
                value = int.from_bytes(dump[at + x * size: at + x * size + size], order)
                for channel in range(3):
                    row[x * 3 + channel] = (value & masks[channel]) >> shifts[channel]
            rows.append(bytes(row))
        return width, height, rows

    def close_window(self, window):
        """Asks the window to close as a window manager's close button does:
        the WM_DELETE_WINDOW message of the window protocols."""
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 17)]
        display = x11.XOpenDisplay(self.display.encode())
        if not display:
            raise Failure("cannot open the X display")
        event = ClientMessage()
        event.type = 33  # ClientMessage
        event.window = int(window)
        event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
        x11.XFlush(display)
        x11.XCloseDisplay(display)

    def stop(self):
        stop(self.process)
        # A later X server may take the same display number.
        _grabbers.pop(self.display, None)


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                   chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


class Program:
    """The program with its home and XDG folders in the run's folder, its
    windows on the X server and its sound in a file."""

    def __init__(self, path, folder, xserver, library):
        self.path = path
        self.folder = folder
        self.xserver = xserver
        self.library = library
        self.process = None
        self.sound = os.path.join(folder, "sound.raw")
        for name in ("home", "data", "config", "cache", "run"):
            os.makedirs(os.path.join(folder, name), exist_ok=True)
        os.chmod(os.path.join(folder, "run"), 0o700)
        self.window = ""

    def data(self, name=""):
        return os.path.join(self.folder, "data", "Lumivox", name)

    def start(self, sound_name="sound.raw", hooks=None):
        """Starts the program; hooks add to its environment."""
        self.sound = os.path.join(self.folder, sound_name)
        environment = {name: os.environ[name] for name in ("PATH", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS")
                       if name in os.environ}
        environment.update({
            "HOME": os.path.join(self.folder, "home"), "XDG_DATA_HOME": os.path.join(self.folder, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "XDG_CACHE_HOME": os.path.join(self.folder, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.folder, "run"), "DISPLAY": self.xserver.display,
            "SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": self.sound,
            # The window system's libraries leave blocks the leak check cannot name.
            "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0",
            "LUMIVOX_TEST_STEP_TIMEOUT_MS": "5000"})
        environment.update(self.library.environment())
        environment.update(hooks or {})
        self.output = open(os.path.join(self.folder, "program.out"), "ab")
        self.process = subprocess.Popen([self.path], env=environment, stdout=self.output, stderr=subprocess.STDOUT,
                                        cwd=self.folder)
        self.window = wait_for(self.find_window, 90, "the program's window").strip()
        self.left, self.top, self.width, self.height = window_geometry(self.xserver, self.window)

    def output_text(self):
        try:
            with open(os.path.join(self.folder, "program.out"), errors="replace") as file:
                return file.read()
        except FileNotFoundError:
            return ""

    def find_window(self):
        if self.process.poll() is not None:
            raise Failure("the program ended with %s" % self.process.returncode)
        found = program_windows(self.xserver)
        # The operator's window is the smaller where the external one shows.
        return min(found, key=lambda window: found[window][2] * found[window][3]) if found else ""

    def log(self):
        try:
            with open(self.data("Lumivox.log"), errors="replace") as file:
                return file.read()
        except FileNotFoundError:
            return ""

    # Input, at window coordinates.
    def click(self, x, y):
        self.xserver.run("xdotool", "mousemove", "--window", self.window, str(x), str(y), "click", "1")

    def type(self, text):
        self.xserver.run("xdotool", "type", "--delay", "30", "--window", self.window, text)

    def key(self, *names):
        self.xserver.run("xdotool", "key", "--window", self.window, *names)

    def query(self, sql):
        connection = sqlite3.connect("file:%s?mode=ro" % self.data("client.db"), uri=True, timeout=5)
        try:
            return connection.execute(sql).fetchall()
        finally:
            connection.close()

    def stop(self):
        """Asks the program to quit; its exit code."""
        if self.process is None:
            return None
        self.process.send_signal(signal.SIGTERM)
        try:
            code = self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            code = self.process.wait()
        self.output.close()
        self.process = None
        return code


def make_folder():
    return tempfile.mkdtemp(prefix="lumivox-e2e.")


def remove_folder(folder):
    shutil.rmtree(folder, ignore_errors=True)



def drag(program, start, end, steps=8):
    """Presses at start, moves to end in steps as a hand would, lets go;
    window coordinates."""
    program.xserver.run("xdotool", "mousemove", "--window", program.window, *map(str, start), "mousedown", "1")
    for step in range(1, steps + 1):
        at = [start[i] + (end[i] - start[i]) * step // steps for i in (0, 1)]
        program.xserver.run("xdotool", "mousemove", "--window", program.window, *map(str, at))
    program.xserver.run("xdotool", "mouseup", "1")


class XImage(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int) for name in ("width", "height", "xoffset", "format")] + \
        [("data", ctypes.c_void_p)] + \
        [(name, ctypes.c_int) for name in ("byte_order", "bitmap_unit", "bitmap_bit_order", "bitmap_pad", "depth",
                                          "bytes_per_line", "bits_per_pixel")]


_grabbers = {}


def grab(xserver, left, top, width, height):
    """Rows of RGB bytes of a box of the 24-bit screen, read over one
    lasting connection: xwd takes most of a second on a busy machine, this
    a few hundredths."""
    if xserver.display not in _grabbers:
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XFree.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(xserver.display.encode())
        if not display:
            raise Failure("cannot open the X display")
        _grabbers[xserver.display] = (x11, display, x11.XDefaultRootWindow(display))
    x11, display, root = _grabbers[xserver.display]
    image = x11.XGetImage(display, root, left, top, width, height, 0xFFFFFFFF, 2)  # ZPixmap
    if not image:
        raise Failure("cannot read the screen")
    line = image.contents.bytes_per_line
    data = ctypes.string_at(image.contents.data, line * height)
    x11.XFree(image.contents.data)
    x11.XFree(image)
    rows = []
    for y in range(height):
        pixels = data[y * line: y * line + width * 4]
        row = bytearray(width * 3)
        for channel in range(3):
            row[channel::3] = pixels[2 - channel::4]
        rows.append(bytes(row))
    return rows


def settled(program, before, seconds, what):
    """Waits until the library panel differs from before (its rows from
    grab, or None) and holds still across three looks, a tenth of a second
    or more; its rows."""
    looks = []

    def still():
        rows = grab(program.xserver, program.left, program.top, 400, program.height)
        looks[:] = (looks + [rows])[-3:]
        return rows if rows != before and looks.count(rows) == 3 else None
    return wait_for(still, seconds, what)


def window_geometry(xserver, window):
    """(left, top, width, height) of a window."""
    geometry = xserver.run("xdotool", "getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in geometry.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def program_windows(xserver):
    """The program's visible windows and their geometry."""
    windows = {}
    for window in xserver.run("xdotool", "search", "--onlyvisible", "--classname", "lumivox").split():
        try:
            windows[window] = window_geometry(xserver, window)
        except (KeyError, ValueError):
            pass  # gone meanwhile
    return windows


def check(condition, message):
    if not condition:
        raise Failure(message)
