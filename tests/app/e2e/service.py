"""End-to-end steps: Synchronize offline, the sound of the service's last
song without a gap, and on two monitors the external window's settings, a
background from the queue's editor and the tracks' switches;
steps of e2e_test.py's run, whose places and helpers they share."""

import os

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
    mark = run.pixel(e2e.SETTINGS_TAB[0], e2e.TAB_MARK_Y)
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
    """The Zoom slider pressed at its left end: zoom 0.9, stored, and the
    external window's picture drawn smaller, with a black border. (A press
    sets the slider where it lands; xdotool's drags reach the slider with
    their press and at most their first motion under this X server.)"""
    program = run.program
    border = (SECOND_MONITOR[0] + 20, SECOND_MONITOR[1] + 10)
    check(max(screen_pixel(run, border)) > 30, "the external window's background to its edge")
    program.click(*ZOOM_LEFT_END)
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
    check(start_offered(run), "Start offered")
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
    # Done, and the song played to its end.
    page = editing.panel(run)
    program.click(*e2e.TITLE_CORNER)
    world.settled(program, page, 10, "the queue")
    world.wait_for(lambda: start_offered(run), 30, "song 3 played to its end")


def start_offered(run):
    """Whether the Start button wears its bright green, as when nothing
    plays (dimmed while a song plays)."""
    red, green, blue = run.pixel(*START_BUTTON)
    return green > 150 and green > red + 20 and green > blue + 60


def service_without_gaps(run):
    """The service's last song, the last sound of the program's first run
    (one opening of the device), sounds from its intro to its end without
    a gap: no 10 ms of it falls below half the typical level."""
    tones = run.library.tones[2]
    length = sum(seconds for _, _, seconds in tones)
    samples = sound.left_channel(os.path.join(run.program.folder, "sound.raw"), 120)
    heard = sound.peaks(samples)
    last = max(index for index, level in enumerate(heard) if level > 0.1)
    start = last + 1 - int(length * 100)
    song = samples[start * sound.RATE // 100:(last + 1) * sound.RATE // 100]
    runs = sound.tone_runs(song, [hertz for _, hertz, _ in tones])
    check([hertz for hertz, _ in runs] == [hertz for _, hertz, _ in tones],
          "song 2's sections are the first run's last sound: %s" % runs)
    # Leaving out the first and last 100 ms of the song.
    span = heard[start + 10:last - 10]
    typical = sorted(span)[len(span) // 2]
    quiet = [index for index, level in enumerate(span) if level < typical / 2]
    check(typical > 0.2 and not quiet, "song 2 without a gap (typical %.2f, quiet at %s)" % (typical, quiet[:10]))
