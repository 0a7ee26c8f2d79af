"""This installation's registration, end to end: the server's first answer
gives it a client id that does not fit in 32 bits. The program says so and
signs nobody in meanwhile; Log In registers it again (no sign-in as client
0) and says what to do, after which the usual sign-in goes on with the id
the second registration gave.

Window coordinates as in e2e_test.py."""

import world

# The id the REST server gives the first registration.
REFUSED_CLIENT = (1 << 32) + 6
SERVER_OPTIONS = ["--first-client-id", str(REFUSED_CLIENT)]
LOG_IN_BUTTON = (200, 419)
LOGIN_BUTTON = (460, 421)
CANCEL_BUTTON = (618, 421)
# The column of the centred dialogs' OK buttons.
DIALOG_CENTRE_X = 540


def check(condition, message):
    if not condition:
        raise world.Failure(message)


def close_message(run, column=DIALOG_CENTRE_X):
    """Presses the blue button of the dialog shown (a message's OK, or a
    question's primary button in the column): the lowest blue there (the
    title above it is blue too), lighter while the button shows its
    highlight."""
    program = run.program
    at = (program.left + column) * 3

    def lowest_blue():
        rows = run.xserver.screenshot()[2]
        for y in range(program.height - 1, 0, -1):
            red, _, blue = rows[program.top + y][at:at + 3]
            if blue > 200 and blue - red > 60:
                return y
        return None
    ok = (column, world.wait_for(lowest_blue, 10, "a dialog's blue button") - 8)
    before = run.pixel(*ok)
    program.click(*ok)
    world.wait_for(lambda: run.pixel(*ok) != before, 10, "the message closed")


def unregistered_until_log_in(run):
    program = run.program
    world.wait_for(lambda: program.log().count("GET /playlists/") >= 1, 60, "start-up's synchronisation")
    run.wait_log("The Lumivox server gave it the client id %d, which is out of range." % REFUSED_CLIENT)
    check(program.query("SELECT COUNT(*) FROM Clients") == [(0,)], "the refused id not stored")
    run.shot("client-id-refused")
    close_message(run)
    log_in_white = run.steady_pixel(*LOG_IN_BUTTON)
    program.click(*LOG_IN_BUTTON)
    world.wait_for(lambda: run.pixel(*LOGIN_BUTTON) != log_in_white, 10, "the sign-in form")
    program.type("singer@example.org")
    program.key("Tab")
    program.type("hymns")
    program.click(*LOGIN_BUTTON)
    # Log In registers this computer first and tells the outcome once.
    run.wait_log("Failed to log in: this computer was not registered with the Lumivox server yet.\n\n"
                 "It is registered now; please log in again.")
    world.wait_for(lambda: len(run.library.requested("POST", "/clients/")) == 2, 10, "the registration again")
    run.wait_query("SELECT COUNT(*) FROM Clients", [(1,)], 10, "the second registration stored")
    run.shot("registered-again")
    check(not run.library.requested("POST", "/sessions/"), "no sign-in without a client id of its own")
    close_message(run)
    program.click(*CANCEL_BUTTON)
    world.wait_steady(lambda: run.pixel(*LOG_IN_BUTTON) == log_in_white, 10, "the welcome panel again")


STEPS = [("unregistered", unregistered_until_log_in)]
