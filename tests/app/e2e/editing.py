"""The operator's editing, end to end: an arrangement made from the third
song (renamed, its sections dragged, one drop refused as unplayable, a
chorded lyric edited), played and adjusted live from the queue's header
(two semitones up, ten per cent faster, nothing stored), its page closed
while it plays; its upload comes a little after the stop, never during it.
Then a playlist made and edited: a pause, a picture and a song added,
reordered and deleted by drag, stored numbered from 0 and uploaded.

Window coordinates as in e2e_test.py; the library panel is 400 pixels wide
at the left, its pages scrolled to their top."""

import os
import time

import sound
import world

SONG = 3
ARRANGEMENTS_TAB = (150, 560)
TAB_MARK_Y = 531
# The arrangements page's Create row; the song picker's first row (the
# songs by title: Evening Hymn first) and its blue info icon.
CREATE_ROW = (200, 67)
FIRST_PICKED = (150, 196)
FIRST_PICKED_INFO = (367, 196)
# The arrangement page: its name field, the blue Edit of its sections, its
# second section's row and Play Arrangement.
NAME_FIELD = (220, 175)
SECTIONS_EDIT = (340, 226)
SECOND_SECTION = (150, 330)
PLAY_ARRANGEMENT = (190, 96)
# The sections editor: the drag handles of the included rows (Verse,
# Chorus, Break Down, End) and a point in the available rows below.
HANDLE_X = 355
INCLUDED_Y = [122, 172, 222, 272]
AVAILABLE_Y = 470
# A section's page: its lyrics row, the On of its vocals; the lyric
# editor's text.
LYRICS_ROW = (200, 210)
VOCALS_ON = (343, 316)
LYRIC_TEXT = (250, 300)
# Back, Done and the playing page's way to the library share one corner;
# the title bar's Playing button; the Songs tab.
BACK = (40, 20)
TO_LIBRARY = (50, 20)
PLAYING_BUTTON = (350, 20)
SONGS_TAB = (50, 560)
START_BUTTON = (190, 505)
# The queue's header icon of the first item and a white point of it beside
# its glyph; in its editor, the Transpose slider's thumb at 0, the slider
# at +2 and the Tempo slider at +10 %.
HEADER_ICON = (368, 69)
HEADER_ICON_WHITE = (360, 69)
TRANSPOSE_AT_ZERO = (257, 119)
TRANSPOSE_PLUS_TWO = (322, 119)
TEMPO_PLUS_TEN = (225, 554)

NAME = "Evening Short"
LYRIC_LINES = ("[Am]Shadows [F]lengthen", "[G]Rest in [C]peace")
# As stored: the chords as pitch codes of the song's key of C.
STORED_LYRICS = "[%1m]Shadows [%9]lengthen\n[%B]Rest in [%4]peace"
SEMITONES = 2 ** (2 / 12)


def check(condition, message):
    if not condition:
        raise world.Failure(message)


def panel(run):
    program = run.program
    return world.grab(program.xserver, program.left, program.top, 400, program.height)


def look(run, point):
    """The colour at a window point."""
    program = run.program
    return tuple(world.grab(program.xserver, program.left + point[0], program.top + point[1], 1, 1)[0])


def blue(run, point):
    red, _, blue = look(run, point)
    return blue > 200 and red < 120


def blue_then_still(run, point, what):
    """Waits for a page by the blue of a control of its own at the point,
    then for the panel to hold still (the blue may pass by mid-slide)."""
    world.wait_for(lambda: blue(run, point), 10, what)
    world.settled(run.program, None, 10, what + " in place")


def press_and_settle(run, point, what, seconds=10):
    before = panel(run)
    run.program.click(*point)
    return world.settled(run.program, before, seconds, what)


def arrangement_uploads(run):
    return [line for line in run.library.requested("PATCH", "/changes/")
            if len(line) > 3 and '"idTable":3' in line[3] and NAME in line[3]]


def create_arrangement(run):
    """Create New Arrangement, the song picked; its id."""
    program = run.program
    check(program.query("SELECT downloaded FROM Songs WHERE id = %d" % SONG) == [(1,)], "song 3 downloaded first")
    press_and_settle(run, TO_LIBRARY, "the library panel")
    program.click(*ARRANGEMENTS_TAB)
    world.wait_for(lambda: look(run, (ARRANGEMENTS_TAB[0], TAB_MARK_Y)) == (255, 255, 255), 10, "the arrangements tab")
    program.click(*CREATE_ROW)
    blue_then_still(run, FIRST_PICKED_INFO, "the song picker")
    program.click(*FIRST_PICKED)
    query = "SELECT id FROM Arrangements WHERE idUser <> 0 AND idSong = %d" % SONG
    found = world.wait_for(lambda: program.query(query), 10, "the new arrangement stored")
    check(len(found) == 1, "one arrangement created: %s" % found)
    blue_then_still(run, SECTIONS_EDIT, "the arrangement's page")
    return found[0][0]


def edit_arrangement(run, arrangement):
    """Renamed; End dragged to the top (unplayable: refused), Break Down
    dragged down (removed); the chorus's lyric typed with chords."""
    program = run.program
    program.click(*NAME_FIELD)
    program.type(NAME)
    program.key("Return")
    run.wait_query("SELECT name FROM Arrangements WHERE id = %d" % arrangement, [(NAME,)], 10, "the name stored")
    press_and_settle(run, SECTIONS_EDIT, "the sections editor")
    # Refused: the order read back below still ends with End.
    world.drag(program, (HANDLE_X, INCLUDED_Y[3]), (HANDLE_X, INCLUDED_Y[0] - 12))
    before = world.settled(run.program, None, 10, "the refused drop")
    world.drag(program, (HANDLE_X, INCLUDED_Y[2]), (HANDLE_X, AVAILABLE_Y))
    world.settled(run.program, before, 10, "the removal")
    run.shot("sections-break-down-removed")
    program.click(*BACK)
    order = ("SELECT Sections.name FROM ArrangementSections JOIN Sections ON Sections.id = idSection "
             "WHERE idArrangement = %d ORDER BY ArrangementSections.sequence" % arrangement)
    run.wait_query(order, [("Verse",), ("Chorus",), ("End",)], 10, "the new order stored")
    blue_then_still(run, SECTIONS_EDIT, "the arrangement's page")
    press_and_settle(run, SECOND_SECTION, "the chorus's page")
    press_and_settle(run, LYRICS_ROW, "the lyric editor")
    program.click(*LYRIC_TEXT)
    program.key("ctrl+a")
    program.type(LYRIC_LINES[0])
    program.key("Return")
    program.type(LYRIC_LINES[1])
    program.click(*BACK)
    run.wait_query("SELECT COUNT(*) FROM Pages WHERE lyrics = '%s'" % STORED_LYRICS, [(1,)], 10,
                   "the chorded lyric stored")
    blue_then_still(run, VOCALS_ON, "the chorus's page")
    program.click(*BACK)
    blue_then_still(run, SECTIONS_EDIT, "the arrangement's page")
    run.shot("arrangement-edited")


def tones_heard(run, seconds, tones):
    return sound.tone_runs(sound.left_channel(run.program.sound, seconds), tones)


def no_gap(run, seconds):
    """Every 10 ms of the last seconds of sound keeps half the level of the
    loudest."""
    samples = sound.left_channel(run.program.sound, seconds)
    step = sound.RATE // 100
    levels = [sum(value * value for value in samples[at:at + step]) / step
              for at in range(0, len(samples) - step + 1, step)]
    return levels and min(levels) > max(levels) * 0.25




def adjust_live(run, arrangement, tones):
    """From the queue's header: two semitones up and ten per cent faster
    while the song plays; the tone rises at once, without a gap, and the
    database keeps the arrangement as stored."""
    program = run.program
    stored = program.query("SELECT * FROM Arrangements WHERE id = %d" % arrangement)
    changes = program.query("SELECT * FROM Changes")
    program.click(*HEADER_ICON)
    blue_then_still(run, TRANSPOSE_AT_ZERO, "the queue's editor")
    program.click(*TRANSPOSE_PLUS_TWO)
    program.click(*TEMPO_PLUS_TEN)
    raised = [hertz * SEMITONES for hertz in tones]

    def rising():
        runs = tones_heard(run, 0.4, tones + raised)
        return runs and runs[-1][0] in raised
    world.wait_for(rising, 10, "the tone two semitones up")
    # Half a second before the change and after it, without a gap.
    check(no_gap(run, 1.0), "no gap in the sound across the change")
    run.shot("adjusted-live")
    check(program.query("SELECT * FROM Arrangements WHERE id = %d" % arrangement) == stored, "the arrangement unchanged")
    check(program.query("SELECT * FROM Changes") == changes, "no change recorded")
    # Done: the queue again, its header's icon white.
    program.click(*BACK)
    world.wait_for(lambda: min(look(run, HEADER_ICON_WHITE)) > 200, 10, "the queue")


def arrangement_edited_played_and_adjusted(run):
    program = run.program
    arrangement = create_arrangement(run)
    edit_arrangement(run, arrangement)
    tones = {name: hertz for name, hertz, _ in run.library.tones[SONG]}
    written = {name: seconds for name, _, seconds in run.library.tones[SONG]}["chorus.ogg"]
    verse, chorus, end = tones["verse.ogg"], tones["chorus.ogg"], tones["end.ogg"]
    press_and_settle(run, PLAY_ARRANGEMENT, "the playing page")
    plays = program.query("SELECT COUNT(*) FROM Plays")[0][0]
    start_white = look(run, START_BUTTON)
    program.key("Return")
    world.wait_for(lambda: look(run, START_BUTTON) != start_white, 10, "the arrangement started")
    world.wait_for(lambda: any(hertz == verse for hertz, _ in tones_heard(run, 0.3, [verse])), 10, "the verse heard")
    adjust_live(run, arrangement, [verse, chorus, end])
    # The arrangement's page closed while it plays: nothing goes up yet.
    program.click(*TO_LIBRARY)
    blue_then_still(run, SECTIONS_EDIT, "the arrangement's page")
    page = panel(run)
    program.click(*BACK)
    world.settled(program, page, 10, "the arrangements list")
    check(program.query("SELECT COUNT(*) FROM Plays")[0][0] == plays, "the page closed while the arrangement plays")
    uploaded = []

    def stopped():
        if arrangement_uploads(run) and not uploaded:
            uploaded.append(time.monotonic())
        return program.query("SELECT COUNT(*) FROM Plays")[0][0] > plays
    world.wait_for(stopped, 20, "the arrangement played to its end")
    stop = time.monotonic()
    check(not uploaded, "nothing uploaded while the arrangement played")
    world.wait_for(lambda: arrangement_uploads(run), 15, "the arrangement uploaded after the stop")
    waited = time.monotonic() - stop
    check(2.5 <= waited, "the upload %.1f s after the stop, not 3 s" % waited)
    body = arrangement_uploads(run)[-1][3]
    for text in ('"pitchChange":0', '"tempoChange":0', "Shadows"):
        check(text in body, "%s in the uploaded arrangement" % text)
    # What was heard last: the chorus and the end raised, the chorus ten
    # per cent shorter.
    raised = [hertz * SEMITONES for hertz in (chorus, end)]
    runs = tones_heard(run, 14, [verse, chorus, end] + raised)
    check([hertz for hertz, _ in runs[-2:]] == raised, "the chorus and the end raised: %s" % runs)
    chorus_seconds = runs[-2][1]
    check(abs(chorus_seconds - written / 1.1) < 0.2,
          "the chorus %.2f s at +10 %%, not %.2f s" % (chorus_seconds, written / 1.1))


def back_to_playing(run):
    """As the steps before left it: the store list under the playing page."""
    program = run.program
    program.click(*SONGS_TAB)
    world.wait_for(lambda: look(run, (SONGS_TAB[0], TAB_MARK_Y)) == (255, 255, 255), 10, "the songs tab")
    library_bar = look(run, (300, 5))
    program.click(*PLAYING_BUTTON)
    world.wait_for(lambda: look(run, (300, 5)) != library_bar, 10, "the playing page")
    world.settled(program, None, 10, "the playing page in place")


PLAYLISTS_TAB = (250, 560)
PLAYLIST_NAME = "Evening Prayer"
# A new playlist's page: its name field, Add a pause with no items, Add a
# picture with one, Add a song below a pause and a picture's taller row,
# the blue Edit of its items.
PLAYLIST_NAME_FIELD = (230, 145)
ADD_PAUSE = (170, 376)
ADD_PICTURE = (170, 430)
ADD_SONG = (170, 414)
ITEMS_EDIT = (340, 196)
# The picture chooser: its own-files tile and the served catalogue's
# gradient beside it; the page for a typed path: its field and Import.
OWN_FILES_TILE = (100, 103)
GRADIENT_TILE = (300, 103)
PATH_FIELD = (300, 119)
IMPORT_ROW = (200, 216)
# The song picker: Search by Key, the second key (of C, D and G); the
# key's list: its first song.
BY_KEY = (274, 66)
SECOND_KEY = (150, 196)
FIRST_OF_KEY = (150, 66)
# The items editor: the drag handles of the song's row below the pause and
# the picture, of the second row once it leads; below the list.
ITEM_HANDLE_X = 373
LAST_ITEM_Y = 229
FIRST_ITEM_Y = 96
SECOND_ITEM_Y = 146
BELOW_ITEMS = 580


def playlist_uploads(run):
    return [line for line in run.library.requested("PATCH", "/changes/")
            if len(line) > 3 and '"idTable":4' in line[3] and PLAYLIST_NAME in line[3]]


def add_picture(run):
    """Add a picture: the chooser shows the served catalogue (a gradient
    and a picture) after the operator's own files, whose path is typed (no
    file dialog here): the generated picture."""
    program = run.program
    program.click(*ADD_PICTURE)
    world.wait_for(lambda: run.library.requested("GET", "/contentV1/visual2/index.plist"), 10,
                   "the catalogue asked for")
    world.wait_for(lambda: reddish(look(run, GRADIENT_TILE)), 10, "the catalogue's gradient tile")
    world.settled(program, None, 10, "the chooser")
    run.shot("picture-chooser")
    press_and_settle(run, OWN_FILES_TILE, "the page for a typed path")
    program.click(*PATH_FIELD)
    program.type(os.path.join(run.library.folder, "library", "site", "Sunrise.png"))
    program.click(*IMPORT_ROW)


def reddish(colour):
    """The catalogue's gradient, red to orange."""
    red, green, blue = colour
    return red > 180 and blue < 80


def playlist_edited(run):
    """A new playlist: named; a pause, a picture of the operator's own and
    a song through the key sub-list (D: River of Grace) added; in the items
    editor the song dragged to the top and the pause dragged below the
    list; the items stored with sequences 0 and 1 and uploaded once the
    page closes."""
    program = run.program
    program.click(*PLAYLISTS_TAB)
    world.wait_for(lambda: look(run, (PLAYLISTS_TAB[0], TAB_MARK_Y)) == (255, 255, 255), 10, "the playlists tab")
    world.settled(program, None, 10, "the playlists page")
    press_and_settle(run, CREATE_ROW, "the new playlist's page")
    found = world.wait_for(lambda: program.query("SELECT id FROM Playlists WHERE name = ''"), 10, "the playlist stored")
    playlist = found[0][0]
    program.click(*PLAYLIST_NAME_FIELD)
    program.type(PLAYLIST_NAME)
    program.key("Return")
    run.wait_query("SELECT name FROM Playlists WHERE id = %d" % playlist, [(PLAYLIST_NAME,)], 10, "the name stored")
    items = ("SELECT idArrangement, background LIKE 'User/%%', sequence FROM PlaylistItems WHERE idPlaylist = %d "
             "ORDER BY sequence" % playlist)
    page = panel(run)
    program.click(*ADD_PAUSE)
    run.wait_query(items, [(None, 0, 0)], 10, "the pause added")
    world.settled(program, page, 10, "the pause shown")
    add_picture(run)
    run.wait_query(items, [(None, 0, 0), (None, 1, 1)], 10, "the picture added")
    # The playlist's page comes back.
    blue_then_still(run, ITEMS_EDIT, "the playlist's page")
    press_and_settle(run, ADD_SONG, "the song picker")
    press_and_settle(run, BY_KEY, "the keys")
    press_and_settle(run, SECOND_KEY, "the songs in D")
    run.shot("playlist-key-sub-list")
    program.click(*FIRST_OF_KEY)
    song = 2 + 1000
    run.wait_query(items, [(None, 0, 0), (None, 1, 1), (song, 0, 2)], 10, "the song added last")
    blue_then_still(run, ITEMS_EDIT, "the playlist's page")
    press_and_settle(run, ITEMS_EDIT, "the items editor")
    world.drag(program, (ITEM_HANDLE_X, LAST_ITEM_Y), (ITEM_HANDLE_X, FIRST_ITEM_Y - 16))
    moved = world.settled(program, None, 10, "the song moved to the top")
    world.drag(program, (ITEM_HANDLE_X, SECOND_ITEM_Y), (ITEM_HANDLE_X, BELOW_ITEMS))
    world.settled(program, moved, 10, "the pause dragged away")
    run.shot("playlist-reordered-and-deleted")
    program.click(*BACK)
    run.wait_query(items, [(song, 0, 0), (None, 1, 1)], 10, "the items stored in order, 0 and 1")
    blue_then_still(run, ITEMS_EDIT, "the playlist's page")
    page = panel(run)
    program.click(*BACK)
    world.settled(program, page, 10, "the playlists page")
    world.wait_for(lambda: playlist_uploads(run), 15, "the playlist uploaded")
    body = playlist_uploads(run)[-1][3]
    check('"sequence":0' in body and '"sequence":1' in body and '"sequence":2' not in body
          and '"background":"User' in body,
          "the uploaded items, the picture's among them, numbered 0 and 1: %s" % body[:400])
    back_to_playing(run)


# The steps, in order, for the run's list; the third song is downloaded
# before them.
STEPS = [("arrangement", arrangement_edited_played_and_adjusted), ("playlist", playlist_edited)]
