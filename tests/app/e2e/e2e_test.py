#!/usr/bin/env python3
"""The whole program, end to end: the built program on an X server of the
test's own, against the local REST and content servers over TLS with the
per-run CA, serving the generated library; driven by xdotool as an operator
would (typed text, clicks, keys) and checked in its database, the servers'
request logs, its sound (written to a file by SDL's disk driver) and
screenshots, which are kept in the artefacts folder.

One program run (started twice) goes through, in order: the first
registration's client id refused, and registered again at Log In; sign-in from the
welcome panel (a wrong password refused first, the server's text with "%"
signs shown as it stands); a download from the store list; a preview
heard; a download cut by the server, then completed; a song played to its
end by keys, closing refused meanwhile; a service of two songs back to
back, a picture, a pause and a song, ended in Talk, and the next song in
Full to its end; settings changed; a restart that keeps the session and
the settings and starts with an empty queue; a song ended early, taken
back and ended again; a missing file downloaded again; a download after
the REST server came back without the session, which signs out, and a
sign-in again; the account's arrangement and playlist pages left open,
Logout and a sign-in as the other account at its limit, after which every
tab is on its first page; diagnostics refused while a song plays,
then sent; Refresh All and Synchronize offline; the sound of the
service's last song checked for gaps; a restart on a screen of two
monitors, with the external window's settings changed, its zoom among
them, a background chosen from the queue's editor while a song plays, and
the main track turned off so that the acoustic one sounds (service.py).

Usage: e2e_test.py PROGRAM LIBRARY_GENERATOR ARTEFACTS_FOLDER

The program's window is 1080 by 600 on the 1280 by 800 screen (1080 by 520
on the two monitors' screen); the places clicked are in window coordinates,
the library panel 400 pixels wide at the left."""

import os
import sys
import time
import zipfile

# The source tree stays as it is: no compiled copies of the modules below.
sys.dont_write_bytecode = True
import accounts  # noqa: E402
import deletion  # noqa: E402
import editing  # noqa: E402
import service  # noqa: E402
import sound  # noqa: E402
import world  # noqa: E402

# The welcome panel and the sign-in form (centred in the window).
LOG_IN_BUTTON = (200, 419)
LOGIN_BUTTON = (460, 421)
PASSWORD_FIELD = (460, 361)
# The OK of the store's "Login failed" message over the form.
MESSAGE_OK = (539, 376)
# The playing page's back button, to the library panel.
BACK_TO_LIBRARY = (50, 20)
# The store list's rows, by title order: Evening Hymn, Morning Light,
# River of Grace; the preview and the download or info icons.
ROW_Y = {3: 245, 1: 295, 2: 345}
PREVIEW_X = 318
DOWNLOAD_X = 365
TITLE_X = 70
# A point of the playing page's Start button, beside its caption.
START_BUTTON = (190, 505)

# A point of the playing page's right button, bright while it can be
# pressed (Start, Next, Resume) and dim while a song plays.
RIGHT_BUTTON = (330, 503)
# The playlists tab: the first playlist, its Play Playlist row; the
# service's picture row on the playing page once songs 1 and 2 have ended.
PLAYLISTS_TAB = (250, 560)
FIRST_PLAYLIST = (150, 197)
PLAY_PLAYLIST = (190, 67)
PICTURE_ROW = (300, 230)
# The library panel's tab bar and the settings page's account rows.
SONGS_TAB = (50, 560)
SETTINGS_TAB = (350, 560)
TAB_MARK_Y = 531
# The arrangements tab's first arrangement of the user's own (the playlists
# tab's first playlist stands at the same point); a point below the rows of
# both lists.
FIRST_ARRANGEMENT = (150, 197)
BELOW_OWN_ROWS = (150, 450)
LOGOUT_ROW = (190, 220)
LOGIN_ROW = (190, 120)
REFRESH_ALL_ROW = (190, 324)
# The settings page scrolled to its end: the diagnostics row, and its
# question's Yes.
SETTINGS_LIST = (200, 300)
DIAGNOSTICS_ROW = (190, 225)
DIAGNOSTICS_YES = (485, 396)
REFRESH_YES = (485, 348)
# The settings page's Display row; on the display settings page, the On of
# Show chords, and the CCLI number's field once the page is scrolled to its
# end; the title bar's Playing button.
DISPLAY_ROW = (190, 478)
CHORDS_ON = (342, 362)
CCLI_FIELD = (255, 442)
# Where the field's text stands: left, top, width, height.
CCLI_TEXT = (150, 430, 90, 24)
PLAYING_BUTTON = (350, 20)
# The title bar's left corner: blue on the settings page, the black Back
# button on a page pushed over it.
TITLE_CORNER = (12, 20)
# A point of the word mark on the playing page of an empty queue.
WELCOME_MARK = (140, 320)
CCLI_NUMBER = "1234567"
# Centred dialogs: the question's Yes, an error's OK, the sessions panel's
# first session and its Continue.
QUESTION_YES = (485, 367)
ERROR_OK = (540, 337)
# The OK of the taller message of a session ended elsewhere.
LOGOUT_MESSAGE_OK = (540, 360)
FIRST_SESSION = (540, 225)
SESSIONS_CONTINUE = (480, 515)

# The question the program puts when its sound was starved, as its log
# names it; how far left of the window's middle its Yes button's middle
# stands (Yes, No and "Don't ask again" side by side, centred); the gap
# between a question's buttons and the grey of a plain one (0.7 of white).
AUDIO_PROBLEM = b"Audio Problem: "
QUESTION_YES_FROM_CENTRE = 126
QUESTION_BUTTON_GAP = 10
QUESTION_PLAIN_GREY = 178

EMAIL = "singer@example.org"
FULL_EMAIL = "full@example.org"
FULL_USER = (3 << 32) + 2
OTHER_SESSION = (6 << 32) + 1
PASSWORD = "hymns"


class Run:
    def __init__(self, program, generator, artefacts):
        self.artefacts = artefacts
        os.makedirs(artefacts, exist_ok=True)
        self.folder = world.make_folder()
        self.library = world.Library(generator, self.folder)
        self.library.options = accounts.SERVER_OPTIONS
        self.library.start()
        self.xserver = world.XServer()
        self.program = world.Program(program, os.path.join(self.folder, "user"), self.xserver, self.library)
        self.shots = 0
        # How far the program's log was read, the questions it put and
        # those answered.
        self.log_read = 0
        self.problems_put = self.problems_answered = 0
        self.answering = False
        world.interruptions.append(self.answer_audio_problem)

    def close(self):
        if self.program.process is not None:
            self.program.stop()
        self.xserver.stop()
        self.library.stop_all()
        world.remove_folder(self.folder)

    def shot(self, name):
        """Keeps the screen as NN-name.png; its rows."""
        self.shots += 1
        width, height, rows = self.xserver.screenshot()
        world.write_png(os.path.join(self.artefacts, "%02d-%s.png" % (self.shots, name)), width, height, rows)
        return rows

    def pixel(self, x, y):
        """The screen's colour at a window point."""
        rows = self.xserver.screenshot()[2]
        at = (self.program.left + x) * 3
        return tuple(rows[self.program.top + y][at:at + 3])

    def steady_pixel(self, x, y):
        """The colour at a window point once it has stopped changing: a
        page slides in, and a colour read part way is no page's own."""
        seen = [None]

        def unchanged():
            colour, before = self.pixel(x, y), seen[0]
            seen[0] = colour
            return colour == before
        world.wait_steady(unchanged, 10, "the controls at rest")
        return seen[0]

    def answer_audio_problem(self):
        """Answers the "Audio Problem" question No, as an operator would,
        and the run goes on. The program puts it when a play's reads of
        its sound ran late, which a machine that starves it of its cores
        causes, not the program: what was heard is still judged by the
        steps' checks of the sound."""
        if self.answering or self.program.process is None:
            return
        # The log's new lines only: this looks between every two looks of
        # the steps, songs playing.
        try:
            with open(self.program.data("Lumivox.log"), "rb") as file:
                # A log begun afresh is read from its start.
                if file.seek(0, 2) < self.log_read:
                    self.log_read = 0
                file.seek(self.log_read)
                lines = file.read()
        except FileNotFoundError:
            return
        lines = lines[:lines.rfind(b"\n") + 1]
        self.log_read += len(lines)
        self.problems_put += lines.count(AUDIO_PROBLEM)
        if self.problems_put <= self.problems_answered:
            return
        self.answering = True
        try:
            no = world.wait_for(lambda: question_no_button(self), 10, "the Audio Problem question's No")
            grey = self.pixel(*no)
            self.program.click(*no)
            world.wait_for(lambda: self.pixel(*no) != grey, 10, "the Audio Problem question closed")
            # Its shade fades from the page before the steps look again.
            world.wait_steady(lambda: True, 10, "the shade gone", hold=0.5)
        finally:
            self.answering = False
        self.problems_answered += 1
        print("answered the Audio Problem question No (%d so far)" % self.problems_answered, flush=True)

    def wait_query(self, sql, expected, seconds, what):
        world.wait_for(lambda: self.program.query(sql) == expected, seconds, what)

    def wait_log(self, text, seconds=20):
        world.wait_for(lambda: text in self.program.log(), seconds, repr(text) + " in the program's log")


def question_no_button(run):
    """The window point of a shown question's first plain button (No, right
    of the primary Yes), 8 pixels above the lowest blue of the column through
    the Yes button, below the captions, where the plain buttons' grey shows
    a button gap right of the blue; None while none shows. Two thin reads of
    the screen: this looks while songs play."""
    program = run.program

    def blue(row, x):
        return row[x * 3 + 2] > 200 and row[x * 3 + 2] - row[x * 3] > 60
    column = program.width // 2 - QUESTION_YES_FROM_CENTRE
    rows = world.grab(run.xserver, program.left + column, program.top, 1, program.height)
    lowest = next((y for y in range(program.height - 1, 8, -1) if blue(rows[y], 0)), None)
    if lowest is None:
        return None
    row = world.grab(run.xserver, program.left, program.top + lowest - 8, program.width, 1)[0]
    right = column
    while right < program.width and blue(row, right):
        right += 1
    grey = right + QUESTION_BUTTON_GAP + 20
    if right > column and grey < program.width and all(
            abs(row[grey * 3 + channel] - QUESTION_PLAIN_GREY) < 12 for channel in range(3)):
        return grey, lowest - 8
    return None


def check(condition, message):
    if not condition:
        raise world.Failure(message)


def sign_in(run):
    """From the welcome panel: a wrong password is refused with the store's
    message, the right one signs in and fills the store list."""
    program = run.program
    world.wait_for(lambda: program.log().count("GET /playlists/") >= 1, 60, "start-up's synchronisation")
    log_in_white = run.pixel(*LOG_IN_BUTTON)
    run.shot("welcome")
    program.click(*LOG_IN_BUTTON)
    world.wait_for(lambda: run.pixel(LOGIN_BUTTON[0], LOGIN_BUTTON[1]) != log_in_white, 10, "the sign-in form")
    program.type(EMAIL)
    program.key("Tab")
    program.type("wrong")
    run.shot("sign-in-typed")
    program.click(*LOGIN_BUTTON)
    run.wait_log("Login failed; 'Wrong email or password.")
    run.shot("login-failed")
    # The server's text is shown as it stands, its "%" signs too.
    check("100% of the letters count, %s and %n too." in program.log(), "the server's text shown literally")
    check(any(line[4:6] == [EMAIL, "wrong"] for line in run.library.requested("POST", "/sessions/")),
          "the wrong password's request")
    check(program.query("SELECT COUNT(*) FROM Sessions") == [(0,)], "no session after a refusal")
    # The message's OK, then the password typed again.
    ok_blue = run.pixel(*MESSAGE_OK)
    program.click(*MESSAGE_OK)
    world.wait_for(lambda: run.pixel(*MESSAGE_OK) != ok_blue, 10, "the message closed")
    program.click(*PASSWORD_FIELD)
    program.key("ctrl+a")
    program.type(PASSWORD)
    program.click(*LOGIN_BUTTON)
    run.wait_query("SELECT COUNT(*) FROM Songs", [(3,)], 30, "the catalogue's songs")
    run.wait_query("SELECT COUNT(*) FROM Playlists", [(1,)], 30, "the account's playlist")
    check(any(line[4:6] == [EMAIL, PASSWORD] for line in run.library.requested("POST", "/sessions/")),
          "the sign-in request")
    # The server's client id is a 32-bit value, sent whole at the sign-in.
    clients = program.query("SELECT id FROM Clients")
    check(len(clients) == 1 and 0 < clients[0][0] < 2 ** 31, "one 32-bit client id: %s" % clients)
    check(any(line[4:7] == [EMAIL, PASSWORD, str(clients[0][0])]
              for line in run.library.requested("POST", "/sessions/")), "the sign-in names the client id")
    world.wait_for(lambda: run.pixel(*LOG_IN_BUTTON) != log_in_white, 10, "the welcome buttons gone")
    run.shot("signed-in")


def download(run, song):
    program = run.program
    program.click(*BACK_TO_LIBRARY)
    world.wait_for(lambda: run.pixel(DOWNLOAD_X, ROW_Y[song]) != run.pixel(DOWNLOAD_X, 420), 10, "the store list")
    run.shot("store-list")
    program.click(DOWNLOAD_X, ROW_Y[song])
    run.wait_query("SELECT downloaded FROM Songs WHERE id = %d" % song, [(1,)], 30, "the song downloaded")
    run.shot("downloaded")
    fetched = [line[1] for line in run.library.requested("GET", "/content/")]
    for state in ("intro", "verse", "end"):
        name = "/content/%d-%s.ogg" % (song, state)
        check(name in fetched, name + " fetched")
        with open(run.library.content(name[len("/content/"):]), "rb") as served, \
                open(program.data("audio/Song%d/%s.ogg" % (song, state)), "rb") as stored:
            check(served.read() == stored.read(), "the stored %s.ogg is the served one" % state)
    check(run.library.requested("GET", "/songFiles?id=%d" % song), "the song's file list asked for")


def stored_files_match(run, song):
    for state in ("intro", "verse", "end"):
        path = run.program.data("audio/Song%d/%s.ogg" % (song, state))
        if not os.path.exists(path):
            return False
        with open(run.library.content("%d-%s.ogg" % (song, state)), "rb") as served, open(path, "rb") as stored:
            if served.read() != stored.read():
                return False
    return True


def download_cut_then_again(run, song):
    """The server cuts a file mid-way: the download fails with a message
    and leaves no file counted as whole; offered again, the download then
    completes with the served files."""
    program = run.program
    fault = run.library.content("%d-verse.ogg" % song) + ".fault"
    with open(fault, "w") as file:
        file.write("cut")
    program.click(DOWNLOAD_X, ROW_Y[song])
    run.wait_log("Failed to download receive song file")
    run.shot("download-cut")
    check(program.query("SELECT downloaded FROM Songs WHERE id = %d" % song) == [(0,)], "not downloaded after a cut")
    check(not os.path.exists(program.data("audio/Song%d/verse.ogg" % song)), "no cut file kept as whole")
    ok_blue = run.pixel(*ERROR_OK)
    program.click(*ERROR_OK)
    world.wait_for(lambda: run.pixel(*ERROR_OK) != ok_blue, 10, "the message closed")
    os.remove(fault)
    program.click(DOWNLOAD_X, ROW_Y[song])
    run.wait_query("SELECT downloaded FROM Songs WHERE id = %d" % song, [(1,)], 30, "the download completed")
    check(stored_files_match(run, song), "the stored files are the served ones")
    run.shot("downloaded-again")


def preview(run, song):
    """The preview of a song not downloaded is fetched from the content
    server and heard: its verse's tone."""
    program = run.program
    program.click(PREVIEW_X, ROW_Y[song])
    tones = run.library.tones[song]
    verse = tones[1][1]
    world.wait_for(lambda: "/contentV1/audio/Song%d/Preview.mp3" % song in run.library.site_requests(), 20,
                   "the preview's request")

    def heard():
        runs = sound.tone_runs(sound.left_channel(program.sound), [tone[1] for tone in tones])
        return any(hertz == verse and seconds >= 0.5 for hertz, seconds in runs)
    world.wait_for(heard, 20, "the preview heard")
    run.shot("preview-playing")
    program.click(PREVIEW_X, ROW_Y[song])


def play_by_keys(run, song):
    """The song chosen in the list goes to the playing page; Return starts
    it and it plays to its end: the sound holds its intro, verse and end in
    order, and Start returns."""
    program = run.program
    store_bar = run.pixel(300, 5)
    program.click(TITLE_X, ROW_Y[song])
    world.wait_for(lambda: run.pixel(300, 5) != store_bar, 10, "the playing page")
    run.shot("queued")
    # The Start button's green, dimmed while the song plays.
    start_white = run.steady_pixel(*START_BUTTON)
    program.key("Return")
    tones = run.library.tones[song]
    expected = [hertz for _, hertz, _ in tones]
    heard = []
    # The song's length and a few seconds: the part of the file read at each
    # look, which a song stopped early or starting late still lies within.
    span = sum(seconds for _, _, seconds in tones) + 5

    # The preview before it wrote to the same file: the song's tones are the
    # last ones heard.
    def played():
        heard[:] = sound.tone_runs(sound.left_channel(program.sound, span), expected)[-len(expected):]
        return [hertz for hertz, _ in heard] == expected
    world.wait_for(lambda: run.pixel(*START_BUTTON) != start_white, 10, "the song started")
    # Closing the window is refused while the song plays.
    run.xserver.close_window(program.window)
    run.shot("playing")
    run.wait_log("Please stop playback before closing.", 10)
    run.shot("close-refused")
    check(program.process.poll() is None, "the program runs on after a refused close")
    ok_blue = run.pixel(*ERROR_OK)
    program.click(*ERROR_OK)
    world.wait_for(lambda: run.pixel(*ERROR_OK) != ok_blue, 10, "the message closed")
    try:
        world.wait_for(played, 30, "the song's sections heard in order")
    except world.Failure as failure:
        raise world.Failure("%s; heard %s" % (failure, heard))
    world.wait_steady(lambda: run.pixel(*START_BUTTON) == start_white, 10, "Start back after the end")
    run.shot("played-to-end")
    check(played(), "the song's sections in order: %s" % heard)
    for (name, hertz, seconds), (_, length) in zip(tones, heard):
        check(abs(length - seconds) < 0.2, "%s heard for %.2f s, not %.1f s" % (name, length, seconds))


def heard_in_order(run, *songs):
    """The songs' tones, one song after the other, are the last ones in the
    sound file."""
    tones = [hertz for song in songs for _, hertz, _ in run.library.tones[song]]
    runs = sound.tone_runs(sound.left_channel(run.program.sound), sorted(set(tones)))
    return [hertz for hertz, _ in runs[-len(tones):]] == tones


def play_service(run):
    """The playlist of two songs back to back, a picture, a pause and song 2
    again: Play Playlist, Start; song 1 and straight after it song 2, each
    from its own files, to the end, then the picture shows; Next, the
    pause; Resume, song 2 played with the queue's choices until Escape
    fades it out; Start returns."""
    program = run.program
    playing_bar = run.pixel(300, 5)
    program.click(*BACK_TO_LIBRARY)
    world.wait_for(lambda: run.pixel(300, 5) != playing_bar, 10, "the library panel")
    show_tab(run, PLAYLISTS_TAB, "the playlists page")
    title_bar = run.pixel(40, 20)
    program.click(*FIRST_PLAYLIST)
    world.wait_for(lambda: run.pixel(40, 20) != title_bar, 10, "the playlist's page")
    run.shot("playlist")
    library_bar = run.pixel(300, 5)
    program.click(*PLAY_PLAYLIST)
    world.wait_for(lambda: run.pixel(300, 5) != library_bar, 10, "the playing page")
    bright = run.steady_pixel(*RIGHT_BUTTON)
    program.key("Return")
    world.wait_for(lambda: run.pixel(*RIGHT_BUTTON) != bright, 10, "song 1 started")
    world.wait_for(lambda: run.pixel(*RIGHT_BUTTON) == bright, 45, "songs 1 and 2 ended and the picture shown")
    check(heard_in_order(run, 1, 2), "song 1's sections in order, then song 2's")
    run.shot("picture-showing")
    showing = run.pixel(*PICTURE_ROW)
    program.key("Return")
    world.wait_for(lambda: run.pixel(*PICTURE_ROW) != showing, 10, "Next: the pause")
    run.shot("pausing")
    service.second_song(run, bright)


def open_display_settings(run):
    """From the playing page to the display settings page, whose title
    bar's corner is its black Back button."""
    program = run.program
    playing_bar = run.pixel(300, 5)
    program.click(*BACK_TO_LIBRARY)
    world.wait_for(lambda: run.pixel(300, 5) != playing_bar, 10, "the library panel")
    program.click(*SETTINGS_TAB)
    world.wait_for(lambda: run.pixel(SETTINGS_TAB[0], TAB_MARK_Y) == (255, 255, 255) and
                   run.pixel(*TITLE_CORNER)[2] > 200, 10, "the settings page")
    program.click(*DISPLAY_ROW)
    world.wait_for(lambda: sum(run.pixel(*TITLE_CORNER)) < 100, 10, "the display settings page")


def chords_shown(run):
    """Whether the On half of Show chords wears the blue of the chosen one,
    beside or under its word."""
    row = run.xserver.screenshot()[2][run.program.top + CHORDS_ON[1]]
    left = run.program.left + CHORDS_ON[0] - 20
    return any(row[at + 2] > 200 and row[at] < 120 for at in range(left * 3, (left + 40) * 3, 3))


def scroll_settings(run, button):
    run.xserver.run("xdotool", "mousemove", "--window", run.program.window, *map(str, SETTINGS_LIST),
                    "click", "--repeat", "15", str(button))


def change_settings(run):
    """Show chords turned on and a CCLI number typed on the display
    settings page; both stored; back to the playing page."""
    program = run.program
    open_display_settings(run)
    check(not chords_shown(run), "Show chords off at first")
    program.click(*CHORDS_ON)
    world.wait_for(lambda: chords_shown(run), 10, "Show chords on")
    scroll_settings(run, 5)
    program.click(*CCLI_FIELD)
    program.type(CCLI_NUMBER)
    program.key("Return")
    run.wait_query("SELECT value FROM Settings WHERE key IN ('showChordsInternal', 'ccliNumber') ORDER BY key",
                   [(CCLI_NUMBER,), ("1",)], 10, "the settings stored")
    run.shot("settings-changed")
    back_to_playing(run)


def back_to_playing(run):
    scroll_settings(run, 4)
    settings_bar = run.pixel(300, 5)
    run.program.click(*PLAYING_BUTTON)
    world.wait_for(lambda: run.pixel(300, 5) != settings_bar, 10, "the playing page")


def restart_keeps_session(run):
    """After a restart the session is back: no welcome buttons, the songs
    and the download kept."""
    program = run.program
    check(program.stop() == 0, "the program quit in order")
    program.start("sound-2.raw")
    world.wait_for(lambda: program.log().count("Opening LogFile") >= 2, 30, "the second start")
    world.wait_for(lambda: run.pixel(300, 5) != (0, 0, 0), 30, "the window drawn")
    check(program.query("SELECT downloaded FROM Songs WHERE id = 1") == [(1,)], "the download kept")
    world.wait_for(lambda: program.log().count("GET /playlists/") >= 3, 60, "the second start's synchronisation")
    sessions = [line[2] for line in run.library.request_lines() if line[1] == "/playlists/"]
    check(sessions[-1].startswith("token-"), "the stored session used after the restart")
    run.shot("restarted-signed-in")
    # The queue starts empty: the playing page shows its welcome, the word
    # mark's blue square.
    red, green, blue = run.pixel(*WELCOME_MARK)
    check(blue > 200 and red < 100, "the welcome of an empty queue, not %s" % ((red, green, blue),))
    # The settings are back on their page: Show chords on, the CCLI number.
    open_display_settings(run)
    world.wait_for(lambda: chords_shown(run), 10, "Show chords on after the restart")
    scroll_settings(run, 5)
    rows = run.shot("settings-after-restart")
    left, top = program.left + CCLI_TEXT[0], program.top + CCLI_TEXT[1]
    check(bright_pixels(rows, left, top, left + CCLI_TEXT[2], top + CCLI_TEXT[3]) > 50, "the CCLI number shown")
    check(program.query("SELECT value FROM Settings WHERE key = 'ccliNumber'") == [(CCLI_NUMBER,)],
          "the CCLI number kept")
    # With nothing queued the way on is the store list.
    scroll_settings(run, 4)
    program.click(*BACK_TO_LIBRARY)
    world.wait_for(lambda: run.pixel(*TITLE_CORNER)[2] > 200, 10, "the settings page")
    program.click(*SONGS_TAB)
    world.wait_for(lambda: run.pixel(SONGS_TAB[0], TAB_MARK_Y) == (255, 255, 255), 10, "the store list")


def bright_pixels(rows, left, top, right, bottom):
    """How many pixels of the screen's box are near white, as text is."""
    return sum(1 for row in rows[top:bottom] for at in range(left * 3, right * 3, 3)
               if min(row[at:at + 3]) > 180)


def end_song_and_resume(run, song):
    """A song of four sections played by keys: Escape (End Song) during the
    verse lines up the end, Return (Resume) takes that back so the chorus
    plays; End Song during the chorus leaves out the break down, so the end
    follows; Start returns. The lyric preview beside the panel shows the
    words while the song plays."""
    program = run.program
    download(run, song)
    store_bar = run.pixel(300, 5)
    program.click(TITLE_X, ROW_Y[song])
    world.wait_for(lambda: run.pixel(300, 5) != store_bar, 10, "the playing page")
    start_white = run.steady_pixel(*START_BUTTON)
    program.key("Return")
    world.wait_for(lambda: run.pixel(*START_BUTTON) != start_white, 10, "the song started")
    tones = [hertz for _, hertz, _ in run.library.tones[song]]
    intro, verse, chorus, _, end = tones

    def last_heard():
        runs = sound.tone_runs(sound.left_channel(program.sound, 0.4), tones)
        return runs[-1][0] if runs else None
    # On a busy machine the chorus may be over before End Song reaches the
    # player; the song is then played once more, and only an End Song that
    # was taken while the chorus still sounded is judged.
    for attempt in (1, 2):
        world.wait_for(lambda: last_heard() == verse, 10, "the verse heard")
        # Resume is offered once the end is lined up, and taken back at once:
        # the verse leaves time for both.
        dim = run.pixel(*RIGHT_BUTTON)
        program.key("Escape")
        world.wait_for(lambda: run.pixel(*RIGHT_BUTTON) != dim, 5, "Resume offered")
        program.key("Return")
        world.wait_for(lambda: run.pixel(*RIGHT_BUTTON) == dim, 5, "Resume taken")
        rows = run.shot("chorus-lined-up-again")
        left, top = run.program.left, run.program.top
        words = bright_pixels(rows, left + 420, top + 150, left + 1060, top + 450)
        check(words > 2000, "the words on the lyric preview (%d bright pixels)" % words)
        world.wait_for(lambda: last_heard() == chorus, 10, "the chorus heard")
        program.key("Escape")
        world.wait_for(lambda: run.pixel(*RIGHT_BUTTON) != dim, 5, "End Song taken")
        taken_in_chorus = last_heard() == chorus
        run.shot("end-lined-up-in-chorus")
        world.wait_steady(lambda: run.pixel(*START_BUTTON) == start_white, 20, "Start back after the end")
        if taken_in_chorus or attempt == 2:
            break
        program.key("Return")
        world.wait_for(lambda: run.pixel(*START_BUTTON) != start_white, 10, "the song started again")
    run.shot("ended-early")
    runs = sound.tone_runs(sound.left_channel(program.sound, 14), tones)
    heard = [hertz for hertz, _ in runs]
    check(heard[-4:] == [intro, verse, chorus, end], "intro, verse, chorus and end heard: %s" % runs)


def file_goes_missing(run, song, shot=None):
    """From the playing page: a file of the downloaded song removed, the
    song chosen in the store list says so and is marked not downloaded."""
    program = run.program
    playing_bar = run.pixel(300, 5)
    program.click(*BACK_TO_LIBRARY)
    world.wait_for(lambda: run.pixel(300, 5) != playing_bar, 10, "the store list")
    os.remove(program.data("audio/Song%d/end.ogg" % song))
    shown = program.log().count("Some songs files are missing.")
    program.click(TITLE_X, ROW_Y[song])
    world.wait_for(lambda: program.log().count("Some songs files are missing.") > shown, 10,
                   "the missing files told")
    if shot:
        run.shot(shot)
    run.wait_query("SELECT downloaded FROM Songs WHERE id = %d" % song, [(0,)], 10, "marked not downloaded")
    ok_blue = run.pixel(*ERROR_OK)
    program.click(*ERROR_OK)
    world.wait_for(lambda: run.pixel(*ERROR_OK) != ok_blue, 10, "the message closed")


def missing_file_offers_download(run, song):
    """A downloaded song whose file went missing: chosen, it says so and is
    marked not downloaded, and its download icon fetches it again."""
    program = run.program
    file_goes_missing(run, song, "file-missing")
    program.click(DOWNLOAD_X, ROW_Y[song])
    run.wait_query("SELECT downloaded FROM Songs WHERE id = %d" % song, [(1,)], 30, "downloaded again")
    check(stored_files_match(run, song), "the stored files are the served ones")
    run.shot("downloaded-after-missing")
    store_bar = run.pixel(300, 5)
    program.click(*PLAYING_BUTTON)
    world.wait_for(lambda: run.pixel(300, 5) != store_bar, 10, "the playing page")


def show_tab(run, tab, what):
    """From the songs tab: the white mark over the chosen tab moves to tab."""
    mark = run.pixel(SONGS_TAB[0], TAB_MARK_Y)
    run.program.click(*tab)
    world.wait_for(lambda: run.pixel(tab[0], TAB_MARK_Y) == mark, 10, what)


def server_forgets_the_session(run, song):
    """The REST server killed mid-download and started again on its port no
    longer knows the session: Download then ends in the Login message, the
    row offers Download again, and Login is offered on the settings page;
    signing in again brings the library back."""
    program = run.program
    playlists = program.query("SELECT id, name FROM Playlists ORDER BY id")
    file_goes_missing(run, song)
    offered = run.steady_pixel(DOWNLOAD_X, ROW_Y[song])
    fault = run.library.content("%d-end.ogg" % song) + ".fault"
    with open(fault, "w") as file:
        file.write("hang")
    asked = len(run.library.requested("GET", "/content/%d-end.ogg" % song))
    program.click(DOWNLOAD_X, ROW_Y[song])
    world.wait_for(lambda: len(run.library.requested("GET", "/content/%d-end.ogg" % song)) > asked, 20,
                   "the download under way")
    run.shot("download-hanging")
    port = run.library.port
    message = "Failed to download receive song file"
    failed = program.log().count(message)
    run.library.stop()
    # The download fails against the server that is gone, with a message
    # when the file's answer was cut rather than refused. The row comes back
    # as it fails, and the message may show a moment later: each message is
    # closed, and the row must then stay offered.
    closed = [failed]

    def offered_and_told():
        if program.log().count(message) > closed[0]:
            ok_blue = run.steady_pixel(*ERROR_OK)
            program.click(*ERROR_OK)
            world.wait_for(lambda: run.pixel(*ERROR_OK) != ok_blue, 10, "the message closed")
            closed[0] += 1
        return run.pixel(DOWNLOAD_X, ROW_Y[song]) == offered
    world.wait_steady(offered_and_told, 60, "Download offered after the kill", hold=2)
    os.remove(fault)
    run.library.start(port)
    before = len(run.library.request_lines())
    program.click(DOWNLOAD_X, ROW_Y[song])
    run.wait_log("This device is no longer signed in on the Lumivox server.", 20)
    run.shot("session-forgotten")
    run.wait_query("SELECT COUNT(*) FROM Sessions", [(0,)], 10, "the session gone")
    asked_after = [line[:2] for line in run.library.request_lines()[before:]]
    check(["GET", "/sessions/"] in asked_after, "the session checked: %s" % asked_after)
    check(not any(line[1].startswith("/arrangements/?id=") for line in asked_after),
          "nothing downloaded without a session: %s" % asked_after)
    ok_blue = run.pixel(*LOGOUT_MESSAGE_OK)
    program.click(*LOGOUT_MESSAGE_OK)
    world.wait_for(lambda: run.pixel(*LOGOUT_MESSAGE_OK) != ok_blue, 10, "the message closed")
    world.wait_for(lambda: run.pixel(DOWNLOAD_X, ROW_Y[song]) == offered, 10, "Download offered again")
    check(program.query("SELECT downloaded FROM Songs WHERE id = %d" % song) == [(0,)], "not downloaded")
    # The settings page offers the sign-in; signing in brings the library.
    show_tab(run, SETTINGS_TAB, "the settings page")
    run.shot("signed-out-by-the-server")
    program.click(*LOGIN_ROW)
    world.wait_for(lambda: run.pixel(*LOGIN_BUTTON) != run.pixel(700, 100), 10, "the sign-in form")
    program.type(EMAIL)
    program.key("Tab")
    program.type(PASSWORD)
    program.click(*LOGIN_BUTTON)
    run.wait_query("SELECT COUNT(*) FROM Sessions", [(1,)], 30, "signed in again")
    world.wait_for(lambda: run.library.request_lines()[-1][1] == "/playlists/", 30, "the library synchronised")
    # The answer is stored a moment after the server has logged its request.
    run.wait_query("SELECT id, name FROM Playlists ORDER BY id", playlists, 10, "the account's playlists back")
    settings_mark = run.steady_pixel(SETTINGS_TAB[0], TAB_MARK_Y)
    program.click(*SONGS_TAB)
    world.wait_for(lambda: run.pixel(SONGS_TAB[0], TAB_MARK_Y) == settings_mark, 10, "the songs tab")
    program.click(DOWNLOAD_X, ROW_Y[song])
    run.wait_query("SELECT downloaded FROM Songs WHERE id = %d" % song, [(1,)], 30, "downloaded after the sign-in")
    check(stored_files_match(run, song), "the stored files are the served ones")
    store_bar = run.pixel(300, 5)
    program.click(*PLAYING_BUTTON)
    world.wait_for(lambda: run.pixel(300, 5) != store_bar, 10, "the playing page")


def sign_out_then_in_at_the_limit(run):
    """Logout asks first, sends its request and brings back Login; the
    second account is at its limit: one of its sessions picked and
    Continue signs that one out and this computer in."""
    program = run.program
    playing_bar = run.pixel(300, 5)
    program.click(*BACK_TO_LIBRARY)
    world.wait_for(lambda: run.pixel(300, 5) != playing_bar, 10, "the library panel")
    show_tab(run, SETTINGS_TAB, "the settings page")
    run.shot("settings")
    program.click(*LOGOUT_ROW)
    world.wait_for(lambda: run.pixel(*QUESTION_YES) != run.pixel(700, 100), 10, "the logout question")
    run.shot("logout-question")
    program.click(*QUESTION_YES)
    world.wait_for(lambda: run.library.requested("DELETE", "/sessions/"), 20, "the sign-out request")
    run.wait_query("SELECT COUNT(*) FROM Sessions", [(0,)], 20, "the session gone")
    run.shot("signed-out")
    program.click(*LOGIN_ROW)
    world.wait_for(lambda: run.pixel(*LOGIN_BUTTON) != run.pixel(700, 100), 10, "the sign-in form")
    program.type(FULL_EMAIL)
    program.key("Tab")
    program.type(PASSWORD)
    program.click(*LOGIN_BUTTON)
    world.wait_for(lambda: run.library.requested("GET", "/clients/?all=true"), 20, "the account's computers")
    world.wait_for(lambda: run.pixel(*SESSIONS_CONTINUE) != run.pixel(700, 100), 10, "the sessions panel")
    run.shot("sign-in-limit")
    program.click(*FIRST_SESSION)
    program.click(*SESSIONS_CONTINUE)
    run.wait_query("SELECT idUser FROM Sessions", [(FULL_USER,)], 30, "signed in at the limit")
    check(run.library.requested("DELETE", "/sessions/%d" % OTHER_SESSION), "the other session signed out")
    world.wait_for(lambda: run.library.request_lines()[-1][1] == "/playlists/", 30, "the account's synchronisation")
    run.shot("signed-in-at-limit")


def choose_tab(run, tab, what):
    """The tab chosen from any other: the white mark over it, the panel at
    rest."""
    run.program.click(*tab)
    world.wait_for(lambda: run.pixel(tab[0], TAB_MARK_Y) == (255, 255, 255), 10, what)
    world.settled(run.program, None, 10, what + " at rest")


def open_first_users_pages(run):
    """The first account's arrangement and playlist pages opened on their
    tabs and left open there; back to the playing page."""
    program = run.program
    playing_bar = run.pixel(300, 5)
    program.click(*BACK_TO_LIBRARY)
    world.wait_for(lambda: run.pixel(300, 5) != playing_bar, 10, "the library panel")
    choose_tab(run, editing.ARRANGEMENTS_TAB, "the arrangements tab")
    program.click(*FIRST_ARRANGEMENT)
    editing.blue_then_still(run, editing.SECTIONS_EDIT, "the arrangement's page")
    run.shot("first-user-arrangement")
    choose_tab(run, PLAYLISTS_TAB, "the playlists tab")
    program.click(*FIRST_PLAYLIST)
    editing.blue_then_still(run, editing.ITEMS_EDIT, "the playlist's page")
    run.shot("first-user-playlist")
    choose_tab(run, SONGS_TAB, "the songs tab")
    library_bar = run.pixel(300, 5)
    program.click(*PLAYING_BUTTON)
    world.wait_for(lambda: run.pixel(300, 5) != library_bar, 10, "the playing page")


def next_user_sees_first_pages(run):
    """Signed in as the other account, every tab is on its first page: the
    first account's pages closed, and the lists of the account's own show
    no row where the first account's stood."""
    for tab, what, first_row, shot in ((SONGS_TAB, "the songs tab", None, None),
                                       (editing.ARRANGEMENTS_TAB, "the arrangements tab", FIRST_ARRANGEMENT,
                                        "next-user-arrangements"),
                                       (PLAYLISTS_TAB, "the playlists tab", FIRST_PLAYLIST, "next-user-playlists"),
                                       (SETTINGS_TAB, "the settings tab", None, None)):
        choose_tab(run, tab, what)

        def first_page():
            # The title bar's corner blue, no Back button; no row at the
            # first row's place.
            return run.pixel(*TITLE_CORNER)[2] > 200 and (
                first_row is None or run.pixel(*first_row) == run.pixel(*BELOW_OWN_ROWS))
        world.wait_steady(first_page, 10, what + "'s first page for the new account")
        if shot:
            run.shot(shot)


def diagnostics_refused_while_playing(run):
    """With a song playing, Send Application Diagnostics is refused with
    its message and sends nothing; Escape twice (End Song, then Fade)
    stops the song."""
    program = run.program
    settings_bar = run.pixel(300, 5)
    program.click(*PLAYING_BUTTON)
    world.wait_for(lambda: run.pixel(300, 5) != settings_bar, 10, "the playing page")
    start_white = run.steady_pixel(*START_BUTTON)
    program.key("Return")
    world.wait_for(lambda: run.pixel(*START_BUTTON) != start_white, 10, "the song started")
    playing_bar = run.pixel(300, 5)
    program.click(*BACK_TO_LIBRARY)
    world.wait_for(lambda: run.pixel(300, 5) != playing_bar, 10, "the settings page")
    scroll_settings(run, 5)
    program.click(*DIAGNOSTICS_ROW)
    world.wait_for(lambda: run.pixel(*DIAGNOSTICS_YES) != run.pixel(700, 100), 10, "the diagnostics question")
    program.click(*DIAGNOSTICS_YES)
    run.wait_log("Diagnostics cannot be sent while a song is playing or ready to play.", 10)
    run.shot("diagnostics-refused")
    check(not run.library.requested("POST", "/emailFile"), "nothing sent while playing")
    ok_blue = run.pixel(*ERROR_OK)
    program.click(*ERROR_OK)
    world.wait_for(lambda: run.pixel(*ERROR_OK) != ok_blue, 10, "the message closed")
    back_to_playing(run)
    program.key("Escape")
    program.key("Escape")
    world.wait_steady(lambda: run.pixel(*START_BUTTON) == start_white, 20, "Start back after the fade")
    playing_bar = run.pixel(300, 5)
    program.click(*BACK_TO_LIBRARY)
    world.wait_for(lambda: run.pixel(300, 5) != playing_bar, 10, "the settings page")


def send_diagnostics(run):
    """Send Application Diagnostics, asked first, delivers the log and the
    database as two archives and says so."""
    program = run.program
    run.xserver.run("xdotool", "mousemove", "--window", program.window, *map(str, SETTINGS_LIST),
                    "click", "--repeat", "15", "5")
    program.click(*DIAGNOSTICS_ROW)
    world.wait_for(lambda: run.pixel(*DIAGNOSTICS_YES) != run.pixel(700, 100), 10, "the diagnostics question")
    run.shot("diagnostics-question")
    program.click(*DIAGNOSTICS_YES)
    run.wait_log("Successfully sent application diagnostics to Lumivox", 30)
    run.shot("diagnostics-sent")
    names = [line[1].split("filename=")[1].split("&")[0] for line in run.library.requested("POST", "/emailFile")]
    check(names == ["Lumivox.log.zip", "client.db.zip"], "the two archives sent: %s" % names)
    for index, name in enumerate(names, 1):
        with zipfile.ZipFile(os.path.join(run.folder, "%d-%s" % (index, name))) as archive:
            check(archive.testzip() is None and archive.namelist(), "%s is a whole archive" % name)
    ok_blue = run.pixel(*ERROR_OK)
    program.click(*ERROR_OK)
    world.wait_for(lambda: run.pixel(*ERROR_OK) != ok_blue, 10, "the message closed")
    run.xserver.run("xdotool", "mousemove", "--window", program.window, *map(str, SETTINGS_LIST),
                    "click", "--repeat", "15", "4")


def refresh_all_offline(run):
    """With the REST server gone, Refresh All ends with a message, and the
    program answers on."""
    program = run.program
    run.library.stop()
    shown = program.log().count("Connection to Lumivox server failed")
    program.click(*REFRESH_ALL_ROW)
    world.wait_for(lambda: run.pixel(*REFRESH_YES) != run.pixel(700, 100), 10, "the Refresh All question")
    program.click(*REFRESH_YES)
    world.wait_for(lambda: program.log().count("Connection to Lumivox server failed") > shown, 30,
                   "the offline message")
    run.shot("refresh-offline")
    ok_blue = run.pixel(*ERROR_OK)
    program.click(*ERROR_OK)
    world.wait_for(lambda: run.pixel(*ERROR_OK) != ok_blue, 10, "the message closed")
    run.shot("after-offline")
    check(program.query("SELECT COUNT(*) FROM Songs") == [(3,)], "the library kept")


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    run = Run(*sys.argv[1:])
    steps = [*accounts.STEPS,
             ("sign in", sign_in), ("download", lambda r: download(r, 1)), ("preview", lambda r: preview(r, 2)),
             ("cut, again", lambda r: download_cut_then_again(r, 2)),
             ("play by keys", lambda r: play_by_keys(r, 1)), ("service", play_service),
             ("after talk", service.next_song_after_talk),
             ("settings", change_settings), ("restart", restart_keeps_session),
             ("end song", lambda r: end_song_and_resume(r, 3)), *editing.STEPS, *deletion.STEPS,
             ("missing file", lambda r: missing_file_offers_download(r, 1)),
             ("server forgot", lambda r: server_forgets_the_session(r, 1)),
             ("pages open", open_first_users_pages), ("sign out, limit", sign_out_then_in_at_the_limit),
             ("pages closed", next_user_sees_first_pages),
             ("no diagnostics", diagnostics_refused_while_playing), ("diagnostics", send_diagnostics),
             ("offline", refresh_all_offline), ("sync offline", service.synchronize_offline),
             ("no gap", service.service_without_gaps),
             ("two screens", service.two_screens)]
    try:
        run.program.start()
        for name, step in steps:
            started = time.monotonic()
            step(run)
            print("%-14s passed in %.1f s" % (name, time.monotonic() - started), flush=True)
    except world.Failure as failure:
        run.shot("failure")
        print("FAILED: %s" % failure)
        print("--- the program's log (end) ---\n" + run.program.log()[-3000:])
        print("--- the program's output (end) ---\n" + run.program.output_text()[-3000:])
        return 1
    finally:
        if os.environ.get("LUMIVOX_E2E_KEEP"):
            print("kept: " + run.folder)
            run.folder = "/nonexistent"
        run.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
