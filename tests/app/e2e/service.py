"""End-to-end steps: the song after a service that ended in Talk,
Synchronize offline, the sound of the service's last song without a gap,
and on two monitors the external window's settings, a background from the
queue's editor and the tracks' switches;
steps of e2e_test.py's run, whose places and helpers they share."""

import array
import os
import shutil
import time

import e2e_test as e2e
import editing
import sound
import world
from world import check

# Two monitors side by side on one X screen of 2560 by 720, as the window
# layer's test hook divides it; the operator's window then stands at 100,100
# on the first, 1080 by 520, so what the steps above find at the bottom of a
# 600-high window stands 80 higher.
TWO_MONITORS = "1280x720+0+0,1280x720+1280+0"
SECOND_MONITOR = (1280, 0, 1280, 720)
SECOND_WINDOWED = (1290, 10, 1260, 700)
# The playlists tab's Synchronize with cloud row, and the list's area that a
# spinner would cover.
SYNCHRONIZE_ROW = (150, 115)
LIST_AREA = (20, 60, 380, 400)


def list_pixels(run):
    rows = run.xserver.screenshot()[2]
    left, top, right, bottom = LIST_AREA
    return [rows[run.program.top + y][(run.program.left + left) * 3:(run.program.left + right) * 3]
            for y in range(top, bottom)]


def offline_messages(run):
    """How many times the program said it could not reach the server."""
    log = run.program.log()
    return log.count("Connection to Lumivox server failed") + log.count("Cannot synchronize now")


def synchronize_offline(run):
    """With the REST server gone, Synchronize with cloud on the playlists
    tab ends with a message, and once it is closed the list shows as it did
    before, with no spinner over it."""
    program = run.program
    # Refresh All offline may leave a second message of the same failure.
    for _ in range(3):
        if run.pixel(*e2e.ERROR_OK)[2] < 200:
            break
        ok_blue = run.pixel(*e2e.ERROR_OK)
        program.click(*e2e.ERROR_OK)
        world.wait_for(lambda: run.pixel(*e2e.ERROR_OK) != ok_blue, 10, "the message closed")
    # Read once the closed message's shade has faded from the tab bar.
    mark = run.steady_pixel(e2e.SETTINGS_TAB[0], e2e.TAB_MARK_Y)
    program.click(*e2e.PLAYLISTS_TAB)
    world.wait_for(lambda: run.pixel(e2e.PLAYLISTS_TAB[0], e2e.TAB_MARK_Y) == mark, 10, "the playlists page")
    # Back to the tab's list from a page an earlier step left open.
    for _ in range(3):
        if sum(run.pixel(*e2e.TITLE_CORNER)) >= 100:
            break
        program.click(*e2e.TITLE_CORNER)
        world.wait_for(lambda: sum(run.pixel(*e2e.TITLE_CORNER)) >= 100, 10, "the playlists list")
    before = list_pixels(run)
    run.shot("playlists-offline")
    program.click(*SYNCHRONIZE_ROW)
    world.wait_for(lambda: run.pixel(*e2e.ERROR_OK)[2] > 200, 30, "the message of Synchronize offline")
    check(offline_messages(run) > 0, "the message says the server cannot be reached")
    run.shot("synchronize-offline")
    ok_blue = run.pixel(*e2e.ERROR_OK)
    program.click(*e2e.ERROR_OK)
    world.wait_for(lambda: run.pixel(*e2e.ERROR_OK) != ok_blue, 10, "the message closed")
    world.wait_for(lambda: list_pixels(run) == before, 10, "the list without a spinner")
    run.shot("after-synchronize-offline")


# On the short window: the playing page's display settings icon; on the
# display settings page scrolled to its end, the segments of Display choice
# and Display type and the Advanced Settings row; on that page, the On of
# the external window's Show chords and the Zoom slider's thumb at 1.0,
# blue once that page shows.
DISPLAY_ICON = (24, 439)
DISPLAY_OFF = (187, 287)
DISPLAY_SECOND = (341, 287)
WINDOWED = (209, 336)
FULL_SCREEN = (308, 336)
ADVANCED_ROW = (190, 236)
EXTERNAL_CHORDS_ON = (359, 94)
ZOOM_THUMB = (369, 298)
ZOOM_LEFT_END = (82, 298)
# The playing page's audio settings icon; on its page, the Off of Track.
AUDIO_ICON = (375, 439)
START_BUTTON = (333, 439)
# The queue editor's Background row once scrolled to its end; a point of
# the external window, inside its zoomed picture, that no lyric covers.
BACKGROUND_ROW = (300, 346)
EXTERNAL_BACKGROUND = (1360, 200)
TRACK_OFF = (292, 119)


def external_window(run):
    """The external window's geometry, or None while it is hidden."""
    windows = world.program_windows(run.xserver)
    windows.pop(run.program.window, None)
    return windows.popitem()[1] if windows else None


def setting(run, key):
    rows = run.program.query("SELECT value FROM Settings WHERE key = '%s'" % key)
    return rows[0][0] if rows else None


def wait_setting(run, key, value):
    world.wait_for(lambda: setting(run, key) == value, 10, "%s stored as %s" % (key, value))


def restart_on_two_monitors(run):
    """The program again, on an X screen of its own that the window layer's
    test hook divides into two monitors side by side."""
    program = run.program
    check(program.stop() == 0, "the program quit in order")
    run.xserver.stop()
    run.xserver = program.xserver = world.XServer(2560, 720)
    if run.library.server is None:
        run.library.start()
    program.start("sound-3.raw", {"LUMIVOX_TEST_MONITORS": TWO_MONITORS})
    check((program.left, program.top, program.width, program.height) == (100, 100, 1080, 520),
          "the operator's window inset on the first monitor: %s" % ((program.left, program.top),))
    world.wait_for(lambda: run.pixel(300, 5) != (0, 0, 0), 30, "the window drawn")


def two_screens(run):
    """The display settings on two monitors: the external window off, on
    the second monitor in full, windowed and in full again; on the advanced
    page the external window's chords on and its zoom at 0.9. Each choice
    is stored; the CCLI number and Show chords came through the restart.
    Then a background from the queue's editor and the main track off."""
    program = run.program
    restart_on_two_monitors(run)
    world.wait_for(lambda: external_window(run) == SECOND_MONITOR, 30, "the external window on the second monitor")
    check(setting(run, "ccliNumber") == e2e.CCLI_NUMBER, "the CCLI number kept over the restarts")
    # The page's corner button is black, or grey while it still fades in.
    page = editing.panel(run)
    program.click(*DISPLAY_ICON)
    world.settled(program, page, 10, "the display settings page")
    check(e2e.chords_shown(run), "Show chords still on")
    e2e.scroll_settings(run, 5)
    program.click(*DISPLAY_OFF)
    world.wait_for(lambda: external_window(run) is None, 10, "the external window gone")
    wait_setting(run, "monitorSelection", "0")
    for place, geometry, key, value, name in (
            (DISPLAY_SECOND, SECOND_MONITOR, "monitorSelection", "3", "full"),
            (WINDOWED, SECOND_WINDOWED, "monitorFullScreen", "0", "windowed"),
            (FULL_SCREEN, SECOND_MONITOR, "monitorFullScreen", "1", "full-again")):
        program.click(*place)
        world.wait_for(lambda: external_window(run) == geometry, 10, "the external window at %s" % (geometry,))
        wait_setting(run, key, value)
        run.shot("second-monitor-" + name)
    program.click(*ADVANCED_ROW)

    def thumb_blue():
        red, _, blue = run.pixel(*ZOOM_THUMB)
        return blue > 200 and red < 120
    world.wait_for(thumb_blue, 10, "the advanced settings page")
    program.click(*EXTERNAL_CHORDS_ON)
    wait_setting(run, "showChordsExternal", "1")
    run.shot("external-chords-on")
    zoom_out(run)
    background_from_the_queue(run)
    main_track_off(run)


def zoom_out(run):
    """The Zoom slider's thumb dragged past its left end, as a hand would,
    while the external window shows: zoom 0.9, stored, and the external
    window's picture drawn smaller, with a black border."""
    program = run.program
    border = (SECOND_MONITOR[0] + 20, SECOND_MONITOR[1] + 10)
    check(max(screen_pixel(run, border)) > 30, "the external window's background to its edge")
    world.drag(program, ZOOM_THUMB, (ZOOM_LEFT_END[0] - 40, ZOOM_LEFT_END[1]))
    world.wait_for(lambda: abs(float(setting(run, "zoom") or 1) - 0.9) < 1e-9, 10, "zoom stored as 0.9")
    world.wait_for(lambda: max(screen_pixel(run, border)) < 10, 10, "the external window zoomed out")
    run.shot("zoom-0.9")


def main_track_off(run):
    """On the audio settings page Track turned off brings the acoustic
    track in: song 1 then sounds its acoustic tone alone."""
    program = run.program
    page = editing.panel(run)
    program.click(*AUDIO_ICON)
    world.settled(program, page, 10, "the audio settings page")
    run.shot("audio-settings")
    program.click(*TRACK_OFF)
    wait_setting(run, "trackMain", "0")
    check(setting(run, "trackAcoustic") == "1", "the acoustic track on")
    run.shot("track-off")
    page = editing.panel(run)
    program.click(*e2e.TITLE_CORNER)
    world.settled(program, page, 10, "the playing page")
    song = 1
    acoustic = run.library.acoustic[song]
    main = [hertz for _, hertz, _ in run.library.tones[song]]
    page = editing.panel(run)
    program.click(*e2e.BACK_TO_LIBRARY)
    page = world.settled(program, page, 10, "the store list")
    program.click(e2e.TITLE_X, e2e.ROW_Y[song])
    world.settled(program, page, 10, "the playing page")
    before = os.path.getsize(program.sound)
    program.key("Return")
    heard = []

    def played():
        # The device opened afresh after a stop starts its file anew.
        size = os.path.getsize(program.sound)
        seconds = (size - before) / 4 / sound.RATE if size >= before else None
        heard[:] = sound.tone_runs(sound.left_channel(program.sound, seconds), main + [acoustic])
        # Each state's file begins afresh, so the tone may show as one run
        # per state.
        return sum(length for hertz, length in heard if hertz == acoustic) >= 4.0
    try:
        world.wait_for(played, 30, "the acoustic track heard through the song")
    except world.Failure as failure:
        raise world.Failure("%s; heard %s" % (failure, heard))
    check(all(hertz == acoustic for hertz, _ in heard), "the acoustic tone alone: %s" % heard)
    run.shot("acoustic-only")


def screen_pixel(run, point):
    return tuple(world.grab(run.xserver, point[0], point[1], 1, 1)[0])


def background_from_the_queue(run):
    """Song 3 playing; from the queue's header its editor's Background, the
    catalogue's gradient chosen: the external window shows it at once, and
    the database keeps the arrangements as stored."""
    program = run.program
    for _ in range(2):
        page = editing.panel(run)
        program.click(*e2e.TITLE_CORNER)
        world.settled(program, page, 10, "the page before")
    page = editing.panel(run)
    program.click(*e2e.BACK_TO_LIBRARY)
    page = world.settled(program, page, 10, "the library panel")
    program.click(*e2e.SONGS_TAB)
    page = world.settled(program, page, 10, "the store list")
    program.click(e2e.TITLE_X, e2e.ROW_Y[3])
    world.settled(program, page, 10, "the playing page")
    stored = program.query("SELECT * FROM Arrangements ORDER BY id")
    changes = program.query("SELECT * FROM Changes ORDER BY id")
    check(not editing.reddish(screen_pixel(run, EXTERNAL_BACKGROUND)), "the external window's background at first")
    # The playing page's controls come in as the page does: Start wears its
    # bright green once they have.
    world.wait_for(lambda: start_offered(run), 10, "Start offered")
    program.key("Return")
    world.wait_for(lambda: not start_offered(run), 10, "song 3 started")
    program.click(*editing.HEADER_ICON)
    editing.blue_then_still(run, editing.TRANSPOSE_AT_ZERO, "the queue's editor")
    run.xserver.run("xdotool", "mousemove", "--window", program.window, *map(str, e2e.SETTINGS_LIST),
                    "click", "--repeat", "15", "5")
    world.settled(program, None, 10, "the editor scrolled to its end")
    program.click(*BACKGROUND_ROW)
    world.wait_for(lambda: editing.reddish(editing.look(run, editing.GRADIENT_TILE)), 10, "the catalogue's gradient")
    program.click(*editing.GRADIENT_TILE)
    world.wait_for(lambda: editing.reddish(screen_pixel(run, EXTERNAL_BACKGROUND)), 10,
                   "the gradient on the external window")
    run.shot("external-background-changed")
    check(program.query("SELECT * FROM Arrangements ORDER BY id") == stored, "the arrangements unchanged")
    check(program.query("SELECT * FROM Changes ORDER BY id") == changes, "no change recorded")
    # Done: the queue again, its header's icon white (the playing row's
    # progress never holds still, so the panel settles only at the song's
    # end); then the song plays to its end.
    program.click(*e2e.TITLE_CORNER)
    world.wait_for(lambda: min(editing.look(run, editing.HEADER_ICON_WHITE)) > 200, 10, "the queue")
    world.wait_for(lambda: start_offered(run), 30, "song 3 played to its end")


def start_offered(run):
    """Whether the Start button wears its bright green, as when nothing
    plays (dimmed while a song plays)."""
    red, green, blue = run.pixel(*START_BUTTON)
    return green > 150 and green > red + 20 and green > blue + 60


def strongest_tones(samples, tones):
    """The tone of each 50 ms window: the strongest of the candidates when
    it is clearly present, else None."""
    found = []
    for start in range(0, len(samples) - sound.WINDOW + 1, sound.WINDOW):
        block = samples[start:start + sound.WINDOW]
        power, hertz = max((sound.goertzel_power(block, tone), tone) for tone in tones)
        found.append(hertz if power > 0.01 else None)
    return found


def service_without_gaps(run):
    """The service's last song, the last sound of the program's first run
    up to the service's end (one opening of the device, kept by
    next_song_after_talk), sounds from its intro to the fade without
    a gap: its sections follow in the order played, and no 10 ms of it
    falls below half the typical level of its section's tone (Talk's is
    lower)."""
    tones = {name: hertz for name, hertz, _ in run.library.tones[2] + run.library.extras[2]}
    samples = sound.left_channel(os.path.join(run.program.folder, SERVICE_SOUND), 120)
    windows = strongest_tones(samples, list(tones.values()))
    levels = sound.peaks(samples)
    intro, talk = tones["intro.ogg"], tones["softbreakdown.ogg"]
    # From the start of the last run of the intro...
    start = max(index for index, hertz in enumerate(windows) if hertz == intro and windows[index - 1] != intro)
    # ... to the last of Talk at its level before the fade.
    typical = {}
    for hertz in tones.values():
        heard = sorted(levels[index * 5 + part] for index in range(start, len(windows))
                       if windows[index] == hertz for part in range(5))
        typical[hertz] = heard[len(heard) // 2] if heard else 0.0
    end = max(index for index in range(start, len(windows))
              if windows[index] == talk and min(levels[index * 5:index * 5 + 5]) > 0.8 * typical[talk])
    played = []
    for hertz in windows[start:end + 1]:
        if not played or played[-1] != hertz:
            played.append(hertz)
    check(played == [intro, tones["verse.ogg"], tones["softverse.ogg"], talk],
          "song 2's sections in the order played: %s" % played)
    # A 10 ms window within 50 ms of a change of section is left out: it
    # may hold the end of the section before.
    quiet = [index * 5 + part for index in range(start + 1, end) for part in range(5)
             if windows[index - 1] == windows[index] == windows[index + 1] and
             levels[index * 5 + part] < typical[windows[index]] / 2]
    check(all(typical[hertz] > 0.1 for hertz in played) and not quiet,
          "song 2 without a gap (typical %s, quiet at %s s)" % (typical, [index / 100 for index in quiet[:10]]))


# The playing page: the Talk and Soft buttons, the boxes of their captions
# (left, top, width, height; clear of the ring a chosen button wears), the queue's column on whose playing row the
# blue shows, and a place off every control, on the panel's title, for the
# pointer to rest.
TALK_BUTTON = (72, 570)
SOFT_BUTTON = (200, 570)
TALK_CAPTION = (44, 560, 82, 18)
SOFT_CAPTION = (172, 560, 82, 18)
QUEUE_COLUMN = (250, 40, 488)
RESTING_POINT = (300, 20)
# Talk's level against a section played in full (the talkVolume setting's
# default, a half); how far the first, slowest step of the fade brings the
# level down in its first 0.9 s (to about 0.7).
TALK_LEVEL = (0.4, 0.6)
FADE_FIRST_STEP = (0.5, 0.92)
# How far the sound may follow the screen: the program's clock runs ahead
# of what is heard by what the output holds, and a tone is named once it
# has sounded for three 50 ms windows.
SOUND_LAG = 0.8
# The level a fade ends below: at the fastest step it stops where the
# gain is within a two-thousandth of nothing.
SILENCE = 0.003


def playing_row(run):
    """The top of the queue row that wears the playing blue, in window
    coordinates, or None."""
    x, top, bottom = QUEUE_COLUMN
    rows = world.grab(run.xserver, run.program.left + x, run.program.top + top, 1, bottom - top)
    for y, row in enumerate(rows):
        if row[2] > 150 and row[2] - row[0] > 90:
            return top + y
    return None


def point(run, x, y):
    """The colour at a window point, read quickly."""
    row = world.grab(run.xserver, run.program.left + x, run.program.top + y, 1, 1)[0]
    return tuple(row[:3])


def caption(run, box):
    """The caption's text as a mask of its bright pixels: the button's
    hover and ring change its background, not its words."""
    left, top, width, height = box
    rows = world.grab(run.xserver, run.program.left + left, run.program.top + top, width, height)
    return bytes(min(row[at:at + 3]) > 150 for row in rows for at in range(0, width * 3, 3))


def sound_seconds(run):
    """How much sound the program has played into its file: the clock of
    the sound, which a starved program holds back with its own."""
    return os.path.getsize(run.program.sound) / 4 / sound.RATE


def press(run, place):
    """A click, the pointer then moved off the controls."""
    run.program.click(*place)
    run.xserver.run("xdotool", "mousemove", "--window", run.program.window, *map(str, RESTING_POINT))


def quick_shot(run, name):
    """Keeps the program's window as NN-name.png, as run.shot keeps the
    screen."""
    program = run.program
    rows = world.grab(run.xserver, program.left, program.top, program.width, program.height)
    run.shots += 1
    world.write_png(os.path.join(run.artefacts, "%02d-%s.png" % (run.shots, name)), program.width, program.height,
                    rows)


def tone_level(samples, tones, hertz):
    """The median peak level of the 50 ms windows where the tone is the
    strongest of the candidates."""
    levels = []
    for start in range(0, len(samples) - sound.WINDOW + 1, sound.WINDOW):
        block = samples[start:start + sound.WINDOW]
        power, strongest = max((sound.goertzel_power(block, tone), tone) for tone in tones)
        if strongest == hertz and power > 0.01:
            levels.append(max(max(block), -min(block)) / 32768.0)
    return sorted(levels)[len(levels) // 2] if levels else 0.0


class Watch:
    """The row marked as playing and the tone heard, looked at together
    each time the test waits while the service's last song plays."""

    def __init__(self, run, tones):
        self.run = run
        self.tones = tones
        self.samples = []

    def heard(self):
        runs = sound.tone_runs(sound.left_channel(self.run.program.sound, 0.2), list(self.tones.values()))
        return runs[-1][0] if runs else None

    def look(self):
        self.samples.append((time.monotonic(), playing_row(self.run), self.heard()))

    def wait(self, condition, seconds, what):
        def looked():
            self.look()
            return condition()
        world.wait_for(looked, seconds, what)

    def wait_heard(self, name, seconds, what):
        self.wait(lambda: self.samples[-1][2] == self.tones[name], seconds, what)

    def mismatches(self, first_row, expected):
        """The looks, from the first that saw the first row marked, whose
        tone none of the rows marked over the moment before allows: the
        sound follows the screen by what the output holds."""
        start = next((at for at, row, _ in self.samples if row == first_row), None)
        wrong = []
        for at, row, hertz in self.samples:
            rows = {other for when, other, _ in self.samples if start <= when and at - SOUND_LAG <= when <= at}
            # The screen keeps its row between looks: the last look before
            # the moment (the countdowns look only at their buttons) tells
            # what was marked when it began.
            before = [other for when, other, _ in self.samples if start <= when < at - SOUND_LAG]
            if before: rows.add(before[-1])
            # No tone named (a look across two sections) contradicts nothing:
            # a gap is for the check of the whole song.
            if hertz is not None and rows and not any(hertz in expected.get(other, ()) for other in rows):
                wrong.append((round(at - start, 2), row, hertz))
        return wrong

    def countdown(self, run, button, box, name):
        """Presses the button and follows its caption, looked at often, until
        it shows the plain word again: it counts whole seconds down, a new
        caption each second as the sound runs, the last of them a second
        before the section starts; then the section is heard (the program's
        clock runs a little ahead of the sound)."""
        plain = caption(run, box)
        pressed = time.monotonic()
        press(run, button)
        # A screenshot of the window alone is quick enough not to miss a
        # caption.
        quick_shot(run, name.split(".")[0] + "-counting-down")
        shown = []

        # From the first look that finds the countdown: the screen takes the
        # press a moment later, and the looks before find the plain word.
        def counted():
            look = (time.monotonic(), sound_seconds(run), caption(run, box))
            if shown or look[2] != plain:
                shown.append(look)
            return look[2] == plain and len(shown) > 1
        world.wait_for(counted, 10, "%s's button counting down, then back to its plain word" % name)
        back = shown[-1][0]
        # Judged by what the captions show, not by when the press was made:
        # the first caption stands for what is left of its second, however
        # little that is. The times are of sound, the clock the countdown
        # follows: a machine that starves the program holds the sound and
        # the countdown alike.
        captions = []
        for at, heard, image in shown[:-1]:
            if not captions or captions[-1][2] != image:
                captions.append((at, heard, image))
        taken = captions[0][1]
        ends = [heard for _, heard, _ in captions[1:] + shown[-1:]]
        spans = [(end - start, end) for (_, start, _), end in zip(captions, ends)]
        # No caption stands for much over a second, which one that stood
        # still longer would. A caption that ends over a second after the
        # press was taken began at a whole second, so stands for most of
        # one; before that the button's light changes over its words as it
        # becomes the chosen one, in looks a few hundredths apart.
        wrong = [span for span, end in spans if span > 1.5 or (span < 0.5 and end > taken + 1)]
        check(not wrong, "%s's caption changed each second: at %s s after the press, %s s of sound apart" %
              (name, [round(at - pressed, 2) for at, _, _ in captions + shown[-1:]],
               [round(span, 2) for span, _ in spans]))
        print("%s counted down over %.1f s of sound, %d captions seen" % (name, ends[-1] - taken, len(captions)),
              flush=True)
        self.wait_heard(name, 5, name + " heard")
        heard = self.samples[-1][0]
        check(heard - back < 1.5, "%s heard %.2f s after its button's plain word" % (name, heard - back))
        # Looks over most of a second, the marked row with the section.
        self.wait(lambda: time.monotonic() - heard > 0.9, 5, "looks at " + name)
        check(caption(run, box) == plain, name + "'s button keeps its plain word while the section plays")


def second_song(run, bright):
    """From the pause, the service's last song: Resume; the Up arrow lines
    up the verse again and a press on its row keeps repeating it; Soft,
    counting down, brings the soft verse; Up again, and Talk, counting
    down, brings the soft break down at the lower level; Escape fades,
    pressed twice more faster, and stops. Throughout, the tone heard is the one of the row
    marked as playing: the verse's row while the verse or its soft variant
    sounds, none while Talk plays."""
    program = run.program
    tones = {name: hertz for name, hertz, _ in run.library.tones[2] + run.library.extras[2]}
    verse, soft, talk = tones["verse.ogg"], tones["softverse.ogg"], tones["softbreakdown.ogg"]
    verse_seconds = [seconds for name, _, seconds in run.library.tones[2] if name == "verse.ogg"][0]
    watch = Watch(run, tones)
    program.key("Return")
    watch.wait(lambda: run.pixel(*e2e.RIGHT_BUTTON) != bright, 10, "Resume: song 2 started")
    watch.wait_heard("verse.ogg", 10, "the verse heard")
    verse_row = world.wait_for(lambda: playing_row(run), 5, "the verse's row marked as playing")
    # The end's row, next until Up lines up the verse again.
    end_row = (QUEUE_COLUMN[0], verse_row + 75)
    check(sum(point(run, *end_row)) > 200, "the end's row next")
    program.key("Up")
    world.wait_for(lambda: sum(point(run, *end_row)) < 200, 5, "Up: the verse lined up again")
    press(run, (e2e.TITLE_X, verse_row + 25))

    def verse_heard_for():
        return sound.held_for(sound.left_channel(program.sound, 4 * verse_seconds), verse)
    # Twice again: past the one more time of Play & Repeat.
    watch.wait(lambda: verse_heard_for() > verse_seconds + 0.3, 10, "the verse repeated")
    run.shot("keep-repeating")
    watch.wait(lambda: verse_heard_for() > 2 * verse_seconds + 0.3, 10, "the verse kept repeating")
    watch.countdown(run, SOFT_BUTTON, SOFT_CAPTION, "softverse.ogg")
    # Talk on the verse's row, which Up lines up again: after the end's row
    # the song would end with the talk's first round.
    check(sum(point(run, *end_row)) > 200, "the end's row next after the soft verse")
    program.key("Up")
    world.wait_for(lambda: sum(point(run, *end_row)) < 200, 5, "Up: the verse lined up after the soft verse")
    watch.countdown(run, TALK_BUTTON, TALK_CAPTION, "softbreakdown.ogg")
    watch.wait(lambda: True, 1, "a look")
    run.shot("talking")
    level = sound.left_channel(program.sound, 5)
    runs = sound.tone_runs(level, [soft, talk])
    check([hertz for hertz, _ in runs][-2:] == [soft, talk], "the soft verse, then the soft break down: %s" % runs)
    talking, full = tone_level(level, [soft, talk], talk), tone_level(level, [soft, talk], soft)
    check(TALK_LEVEL[0] < talking / full < TALK_LEVEL[1], "Talk at %.3f against %.3f in full" % (talking, full))
    escaped = os.path.getsize(program.sound)
    program.key("Escape")
    started = time.monotonic()
    watch.wait(lambda: time.monotonic() - started > 1.2, 5, "the fade's first second")
    program.key("Escape")
    program.key("Escape")
    # The right button, Play while the fade runs, is bright as Start is.
    watch.wait(lambda: max(sound.peaks(sound.left_channel(program.sound, 0.05))) < SILENCE, 10, "the fade's end")
    watch.wait(lambda: run.pixel(*e2e.RIGHT_BUTTON) == bright, 10, "Start back after the fade")
    run.shot("service-ended")
    check_fade(run, escaped, talking)
    # From the moment the verse's row is marked: the pause's row was before.
    expected = {verse_row: {tones["intro.ogg"], verse, soft}, None: {talk}}
    wrong = watch.mismatches(verse_row, expected)
    check(not wrong, "the tone heard is the marked row's (seconds, row, tone): %s" % wrong[:5])
    seen = {(row, hertz) for _, row, hertz in watch.samples}
    for pair in ((verse_row, verse), (verse_row, soft), (None, talk)):
        check(pair in seen, "the row marked and the tone heard seen together: %s" % (pair,))


# The sound of the program's first run up to the end of the service.
SERVICE_SOUND = "service.raw"
# A point of the Full button's ring, its left edge at mid-height: white
# while Full is the mode in force.
FULL_RING = (269, 570)


def full_marked(run):
    return min(point(run, *FULL_RING)) > 180


def next_song_after_talk(run):
    """The service ended in Talk (Escape faded the soft break down): Full is
    the mode again, and song 1, chosen next from the store list, starts in
    Full and plays its intro, verse and end once each, to its end. Talk
    carried over into it, a song without a soft break down, played its
    verse again and again with no mode marked."""
    program = run.program
    # The service's sound as it ended, for the check of its gaps: the song
    # played next goes to the same file, which a new opening of the device
    # may start anew.
    shutil.copyfile(program.sound, os.path.join(program.folder, SERVICE_SOUND))
    world.wait_for(lambda: full_marked(run), 5, "Full marked after the service's stop")
    playing_bar = run.pixel(300, 5)
    program.click(*e2e.BACK_TO_LIBRARY)
    world.wait_for(lambda: run.pixel(300, 5) != playing_bar, 10, "the library panel")
    program.click(*e2e.SONGS_TAB)
    world.wait_for(lambda: run.pixel(e2e.SONGS_TAB[0], e2e.TAB_MARK_Y) == (255, 255, 255), 10, "the store list")
    store_bar = run.pixel(300, 5)
    program.click(e2e.TITLE_X, e2e.ROW_Y[1])
    world.wait_for(lambda: run.pixel(300, 5) != store_bar, 10, "the playing page")
    world.wait_for(lambda: full_marked(run), 5, "Full marked on the new queue")
    run.shot("next-song-in-full")
    start_white = run.steady_pixel(*e2e.START_BUTTON)
    program.key("Return")
    world.wait_for(lambda: run.pixel(*e2e.START_BUTTON) != start_white, 10, "song 1 started")
    check(full_marked(run), "Full marked while song 1 plays")
    tones = run.library.tones[1]
    seconds = sum(length for _, _, length in tones)
    world.wait_steady(lambda: run.pixel(*e2e.START_BUTTON) == start_white, seconds + 10,
                      "song 1 played to its end")
    expected = [hertz for _, hertz, _ in tones]
    heard = sound.tone_runs(sound.left_channel(program.sound, seconds + 8), expected)[-len(expected):]
    check([hertz for hertz, _ in heard] == expected, "song 1's sections in order: %s" % heard)
    for (name, hertz, length), (_, took) in zip(tones, heard):
        check(abs(took - length) < 0.2, "%s heard for %.2f s, not %.1f s" % (name, took, length))


def check_fade(run, escaped, talking):
    """From Escape on, the level falls step by step, never cut: the first
    0.9 s by the slowest step, then to silence, no 10 ms below three
    quarters of the 10 ms before it while anything sounds."""
    with open(run.program.sound, "rb") as file:
        file.seek(escaped // 4 * 4)
        data = file.read()
    samples = array.array("h")
    samples.frombytes(data[:len(data) // 4 * 4])
    levels = sound.peaks(samples[0::2])
    check(levels and levels[-1] < SILENCE, "silence after the fade")
    check(FADE_FIRST_STEP[0] < levels[90] / talking < FADE_FIRST_STEP[1],
          "the fade's first 0.9 s from %.3f to %.3f" % (talking, levels[90]))
    cuts = [index for index in range(1, len(levels)) if levels[index - 1] > 0.01 and
            levels[index] < 0.75 * levels[index - 1]]
    check(not cuts, "the fade cut at %s s" % [index / 100 for index in cuts[:5]])
