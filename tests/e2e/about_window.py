"""End to end under openbox: the About window's place, taskbar and stacking, its caption cycle, and closing the program."""
import re
import sys

import harness
from harness import Board, captions, press_button, wait_until

MAIN, ABOUT = "Квадрелька", "О программе"
MAIN_ORIGIN, MAIN_CLIENT = (319, 194), (216, 283)
ABOUT_ORIGIN, ABOUT_CLIENT = (415, 252), (218, 62)
LABEL2 = (8, 16, 160, 13)  # the credit's label, in the About window's client coordinates


def close_box(x_window):
    """The close box: the last button on the right of openbox's title bar."""
    info = x_window.info()
    left, right, top, _ = x_window.frame_extents()
    return (info["x"] + info["width"] + right - 11, info["y"] - top + top // 2)


def above(session, upper, lower):
    """upper is stacked above lower, and is the active window."""
    stack = session.stacking()
    return upper.id in stack and lower.id in stack and stack.index(upper.id) > stack.index(lower.id) \
        and session.active_window() == upper.id


def frames_box(*x_windows, margin=10):
    """The screen box that holds these windows' frames, with a margin."""
    corners = []
    for w in x_windows:
        x, y, width, height = w.frame_box()
        corners.append((x, y, x + width, y + height))
    x0, y0 = min(c[0] for c in corners) - margin, min(c[1] for c in corners) - margin
    x1, y1 = max(c[2] for c in corners) + margin, max(c[3] for c in corners) + margin
    return (x0, y0, x1 - x0, y1 - y0)


def check_placed(t, x_window, origin, client, what):
    info = x_window.info()
    t.expect(x_window.frame_origin() == origin and (info["width"], info["height"]) == client,
             f"{what}: frame at {origin}, client {client}; got frame {x_window.frame_origin()}, "
             f"client {(info['width'], info['height'])}")


def show_about(t, session, program, main, x_main, showing, caption, origin=ABOUT_ORIGIN):
    """Presses "О программе"; the About window comes up in front, placed, off the taskbar, with caption."""
    press_button(session, main, ABOUT)
    about = program.window(ABOUT)
    x_about = program.x_window(ABOUT)
    what = f"About window, showing {showing}"
    check_placed(t, x_about, origin, ABOUT_CLIENT, what)
    t.expect(x_about.property("WM_TRANSIENT_FOR") is None,
             f"{what}: not transient for the main window, got {x_about.property('WM_TRANSIENT_FOR')}")
    state = x_about.property("_NET_WM_STATE") or ""
    t.expect("_NET_WM_STATE_SKIP_TASKBAR" in state, f"{what}: no taskbar entry, _NET_WM_STATE is {state!r}")
    names = captions(about)
    t.expect(names == [caption], f"{what}: its button reads '{caption}', got {names}")
    try:
        wait_until(lambda: above(session, x_about, x_main), f"{what} to be in front and active")
    except harness.Failure as failure:
        t.expect(False, f"{failure}: stacking {session.stacking()}, active {session.active_window()}, "
                        f"main {x_main.id}, about {x_about.id}")
    return about, x_about


def check_credit_fits(t, session, x_about):
    """The one-line credit ends inside its 160-pixel label: nothing is drawn in the label's last columns."""
    info = x_about.info()
    image = session.grab()
    background = image.pixel(info["x"] + 3, info["y"] + 45)  # left of the button, clear of any text
    x, y, w, h = LABEL2
    edge = image.colours((info["x"] + x + w - 3, info["y"] + y, 3, h))
    t.expect(edge == {background}, f"the credit fits its label {LABEL2}: text runs into its right edge, "
                                   f"{len(edge)} colours there, background {background}")


def press_main(t, session, x_main, x_about, board):
    """A press on a tile of the main window brings the main window in front of the About window."""
    column1 = [n for n, (c, _) in board.cells.items() if c == 1]
    session.click(board.centre(board.cells[column1[0]]))  # column 1 lies clear of the About window
    try:
        wait_until(lambda: above(session, x_main, x_about), "the main window to come in front of the About window")
    except harness.Failure as failure:
        t.expect(False, f"{failure}: stacking {session.stacking()}, active {session.active_window()}, "
                        f"main {x_main.id}, about {x_about.id}")


def test_about_window(session):
    t = session
    program = session.launch()
    main = program.window(MAIN)
    x_main = program.x_window(MAIN)
    check_placed(t, x_main, MAIN_ORIGIN, MAIN_CLIENT, "main window under a window manager")
    allowed = x_main.property("_NET_WM_ALLOWED_ACTIONS") or ""
    t.expect("_NET_WM_ACTION_CLOSE" in allowed and not re.search(r"_NET_WM_ACTION_(RESIZE|MAXIMIZE)", allowed),
             f"the window manager takes the main window as fixed in size: {allowed!r}")
    board = Board(program, main)

    # First showing; its own button closes it and the program goes on.
    about, x_about = show_about(t, session, program, main, x_main, 1, "Хорошо")
    session.screenshot("both_windows", frames_box(x_main, x_about))
    check_credit_fits(t, session, x_about)
    press_button(session, about, "Хорошо")
    program.window_hidden(ABOUT)
    t.expect(not x_about.viewable() and program.proc.poll() is None,
             "the About window's button hides it and the program goes on")

    # Second showing: the next caption, in the same place, still off the taskbar.
    about, x_about = show_about(t, session, program, main, x_main, 2, "Здорово")
    press_main(t, session, x_main, x_about, board)

    # "О программе" while it is open only brings it back to the front; the caption stays.
    press_button(session, main, ABOUT)
    try:
        wait_until(lambda: above(session, x_about, x_main), "the open About window to come back to the front")
    except harness.Failure as failure:
        t.expect(False, str(failure))
    names = captions(about)
    t.expect(names == ["Здорово"], f"showing an open About window keeps its caption, got {names}")
    now = Board(program, main)
    t.expect(now.cells == board.cells, f"a press on a tile moves nothing: {board} -> {now}")

    # Moved by its title bar, then closed by its close box, it comes back where the user left it,
    # with the third caption.
    frame = x_about.frame_origin()
    moved_to = (frame[0] + 40, frame[1] + 30)
    title = x_about.title_bar()
    session.drag(title, (title[0] + 40, title[1] + 30))
    try:
        wait_until(lambda: x_about.frame_origin() == moved_to, f"the About window to be moved to {moved_to}")
    except harness.Failure as failure:
        t.expect(False, f"{failure}: it is at {x_about.frame_origin()}")
    session.click(close_box(x_about))
    program.window_hidden(ABOUT)
    t.expect(program.proc.poll() is None, "the About window's close box leaves the program running")
    about, x_about = show_about(t, session, program, main, x_main, 3, "Плохо", origin=moved_to)
    session.screenshot("both_windows_moved_third_showing", frames_box(x_main, x_about))

    # Closing the main window (Alt+F4 asks it to close) with the About window open ends the program.
    press_main(t, session, x_main, x_about, board)
    # The window manager closes the focused window, which may still be the About window just after the raise.
    wait_until(lambda: session.active_window() == x_main.id, "the main window to be active for Alt+F4")
    session.key("alt+F4")
    status = program.wait_exit()
    t.expect(status == 0, f"closing the main window with the About window open: status 0, got {status}")

    # The main window's close box ends the program normally.
    program = session.launch()
    program.window(MAIN)
    x_main = program.x_window(MAIN)
    wait_until(lambda: session.active_window() == x_main.id, "the new main window to be active")
    session.click(close_box(x_main))
    status = program.wait_exit()
    t.expect(status == 0, f"the main window's close box ends the program with status 0, got {status}")


if __name__ == "__main__":
    program_path, out_dir = sys.argv[1], sys.argv[2]
    sys.exit(harness.main(test_about_window, program_path, window_manager=True, out_dir=out_dir))
