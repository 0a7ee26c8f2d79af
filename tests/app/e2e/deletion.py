"""An arrangement deleted while a playlist plays it, end to end: the
operator's own arrangement is added to the first playlist, then deleted from
its own page. The playlist loses its item on this computer and its new
content goes up with the next sync, its page never opened again. A new
arrangement is made afterwards for the steps that follow.

Window coordinates as in e2e_test.py."""

import json

import accounts
import editing
import world

PLAYLISTS_TAB = (250, 560)
ARRANGEMENTS_TAB = (150, 560)
FIRST_ROW = (150, 197)
# On a playlist's page scrolled to its end; the picker's first row.
ADD_ARRANGEMENT = (170, 296)
FIRST_PICKED = (150, 196)
# On the arrangement's page scrolled to its end; the column of the
# question's Yes.
DELETE_ARRANGEMENT = (190, 460)
YES_X = 595


def scroll(run):
    """The library panel's page scrolled to its end."""
    run.xserver.run("xdotool", "mousemove", "--window", run.program.window, "200", "400", "click", "--repeat",
                    "15", "5")
    world.settled(run.program, None, 10, "the page scrolled")


def show_tab(run, tab, what):
    run.program.click(*tab)
    world.wait_for(lambda: editing.look(run, (tab[0], editing.TAB_MARK_Y)) == (255, 255, 255), 10, what)
    world.settled(run.program, None, 10, what + " at rest")


def playlist_uploads(run, playlist):
    """The uploaded changes of the playlist, oldest first."""
    changes = []
    for line in run.library.requested("PATCH", "/changes/"):
        changes += [c for c in json.loads(line[3]) if c.get("idTable") == 4 and c.get("idObject") == playlist]
    return changes


def deleted_arrangement_leaves_the_playlist(run):
    program = run.program
    own = program.query("SELECT id FROM Arrangements WHERE idUser <> 0")
    accounts.check(len(own) == 1, "one arrangement of the operator's own: %s" % own)
    arrangement = own[0][0]
    editing.press_and_settle(run, editing.TO_LIBRARY, "the library panel")
    show_tab(run, PLAYLISTS_TAB, "the playlists tab")
    editing.press_and_settle(run, FIRST_ROW, "the playlist's page")
    scroll(run)
    editing.press_and_settle(run, ADD_ARRANGEMENT, "the arrangement picker")
    program.click(*FIRST_PICKED)
    found = world.wait_for(lambda: program.query("SELECT idPlaylist FROM PlaylistItems WHERE idArrangement = %d"
                                                 % arrangement), 10, "the arrangement added to the playlist")
    playlist = found[0][0]
    page = world.settled(program, None, 10, "the playlist's page")
    program.click(*editing.BACK)
    world.settled(program, page, 10, "the playlists page")
    world.wait_for(lambda: any(arrangement in [i.get("idArrangement") for i in (c.get("object") or {}).get("items", [])]
                               for c in playlist_uploads(run, playlist)), 15, "the playlist uploaded with it")
    uploads = len(playlist_uploads(run, playlist))
    items = "SELECT COUNT(*) FROM PlaylistItems WHERE idPlaylist = %d" % playlist
    before = program.query(items)[0][0]
    show_tab(run, ARRANGEMENTS_TAB, "the arrangements tab")
    program.click(*FIRST_ROW)
    editing.blue_then_still(run, editing.SECTIONS_EDIT, "the arrangement's page")
    scroll(run)
    run.shot("arrangement-to-delete")
    program.click(*DELETE_ARRANGEMENT)
    accounts.close_message(run, YES_X)
    run.wait_query(items, [(before - 1,)], 10, "the playlist's item gone with the arrangement")
    world.wait_for(lambda: len(playlist_uploads(run, playlist)) > uploads, 15, "the playlist uploaded again")
    sent = playlist_uploads(run, playlist)[-1]["object"]["items"]
    accounts.check(len(sent) == before - 1 and arrangement not in [i.get("idArrangement") for i in sent],
          "the playlist's new content uploaded: %s" % sent)
    run.shot("arrangement-deleted")
    # An arrangement of the operator's own again, for the steps that follow.
    editing.back_to_playing(run)
    editing.create_arrangement(run)
    editing.press_and_settle(run, editing.BACK, "the arrangements list")
    editing.back_to_playing(run)


STEPS = [("deleted arrangement", deleted_arrangement_leaves_the_playlist)]
