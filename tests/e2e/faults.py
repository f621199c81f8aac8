"""End to end under openbox: drags cut short by another client taking the pointer, by "Новая игра", by Alt+F4;
a release over another client's window; a drag's pointers with and without a pointer theme."""
import os
import re
import subprocess
import sys
import tempfile

from Xlib import X, display

import harness
from cases import check_dealt
from harness import Board, descendants, wait_until

TITLE = "Квадрелька"


def tiles(program, window):
    """Number -> the accessibles that carry it as their name: every tile of the window, hidden ones included."""
    found = {}
    for button in descendants(window, program.atspi.ROLE_PUSH_BUTTON):
        if button.name.isdigit():
            found.setdefault(int(button.name), []).append(button)
    return found


def check_board(t, program, window, when):
    """Sixteen tiles, each once; fifteen showing on distinct whole cells, tile 16 hidden, one cell free."""
    counts = {n: len(b) for n, b in tiles(program, window).items()}
    t.expect(counts == {n: 1 for n in range(1, 17)}, f"{when}: tiles 1-16 each exactly once, got {counts}")
    board = Board(program, window)
    check_dealt(t, board, when)
    t.expect(len(set(board.cells.values())) == len(board.cells), f"{when}: the tiles stand on distinct cells: {board}")
    return board


def focused_names(program, main):
    return [b.name for b in descendants(main, program.atspi.ROLE_PUSH_BUTTON)
            if b.getState().contains(program.atspi.STATE_FOCUSED)]


def command_focused(program, main, caption):
    return focused_names(program, main) == [caption]


def activate(session, x_main):
    session.xdotool("windowactivate", x_main.id)
    session.wait_active(x_main, "the main window")


def cursor_other_than(session, *cursors):
    """For wait_until: the cursor now, once it is none of these."""
    def read():
        now = session.cursor()
        return now if now not in cursors else None
    return read


def theme_cursor_file(session, names):
    """The file the session's pointer theme draws the first of these names with, or None.

    Looked up as libXcursor looks: the theme named (XCURSOR_THEME, else "default") in each folder of
    the path, then the themes it inherits from.
    """
    env = session.env
    path = env.get("XCURSOR_PATH") or "~/.local/share/icons:~/.icons:/usr/share/icons:/usr/share/pixmaps"
    folders = [os.path.expanduser(f) for f in path.split(":")]
    queue, seen = [env.get("XCURSOR_THEME") or "default"], set()
    while queue:
        theme = queue.pop(0)
        if theme in seen:
            continue
        seen.add(theme)
        for folder in folders:
            for name in names:
                found = os.path.join(folder, theme, "cursors", name)
                if os.path.exists(found):
                    return os.path.realpath(found)
            index = os.path.join(folder, theme, "index.theme")
            if os.path.exists(index):
                with open(index, errors="replace") as f:
                    inherits = re.search(r"^Inherits\s*=\s*(.*)$", f.read(), re.MULTILINE)
                if inherits:
                    queue += [t.strip() for t in re.split(r"[,;]", inherits.group(1)) if t.strip()]
    return None


def drag_drawn_as_arrow(session):
    """Whether the pointer theme draws its drag pointer as its plain arrow (Adwaita does since GNOME 47)."""
    drag = theme_cursor_file(session, ["dnd-move", "move"])
    return drag is not None and drag == theme_cursor_file(session, ["left_ptr", "default"])


def start_drag(t, session, board, number, normal, pictures=None):
    """Presses on a tile and moves over the gap, where a drop would be taken; returns the cursor there.

    The no-drop cursor on the tile and the accepting one over the gap must each look unlike the
    normal arrow and unlike each other; only a pointer theme that draws its drag pointer as its arrow
    makes the accepting one the arrow. With `pictures`, both are saved under that name to look at.
    """
    (x0, y0), (x1, y1) = board.centre(board.cells[number]), board.centre(board.gap)
    session.xdotool(*session.move_to(x0, y0), "mousedown", 1)
    refusing = wait_until(cursor_other_than(session, normal), f"the drag cursor once tile {number} is pressed")
    if pictures:
        session.save_cursor(f"{pictures}-refusing")
    session.xdotool("mousemove", (x0 + x1) // 2, (y0 + y1) // 2, "sleep", "0.02", "mousemove", x1, y1)
    arrow = drag_drawn_as_arrow(session)
    try:
        accepting = wait_until(cursor_other_than(session, refusing) if arrow else
                               cursor_other_than(session, normal, refusing),
                               f"the accepting cursor with tile {number} over the gap {board.gap}")
    except harness.Failure as failure:
        t.expect(False, f"{failure}: cursor {session.cursor()}, normal {normal}, on the tile {refusing}")
        return None
    if arrow:
        t.expect(accepting == normal, f"the theme draws its drag pointer as its arrow, and so does the program "
                                      f"over the gap: {accepting}, the arrow {normal}")
    if pictures:
        session.save_cursor(f"{pictures}-accepting")
    return accepting


def expect_normal_cursor(t, session, normal, when):
    try:
        wait_until(lambda: session.cursor() == normal, f"the normal cursor {when}")
    except harness.Failure as failure:
        t.expect(False, f"{failure}: it is {session.cursor()}, normal is {normal}")


def neighbour_drag_works(t, session, program, window, before, when):
    """A neighbour dragged into the gap lands there and nothing else has moved since `before`.

    The drag is handled after whatever input came before it, so this also shows that the earlier
    input (a release where no drag is left) moved nothing.
    """
    number = before.neighbours()[-1]
    session.drag(before.centre(before.cells[number]), before.centre(before.gap))
    def moved():
        board = Board(program, window)
        return board if board.cells != before.cells else None
    try:
        after = wait_until(moved, f"{when}: tile {number} to move into the gap {before.gap}")
    except harness.Failure as failure:
        t.expect(False, f"{failure}; board {Board(program, window)}, expected {before} with {number} moved")
        return
    expected = {n: (before.gap if n == number else c) for n, c in before.cells.items()}
    t.expect(after.cells == expected and after.gap == before.cells[number],
             f"{when}: only tile {number} moved, into the gap: {before} -> {after}")


class OtherClient:
    """Another X client with a window of its own, for taking the pointer from the program.

    An override-redirect window is left alone by the window manager, as a notification is: it
    comes up on top where it asks and takes neither the focus nor the pointer.
    """

    MASK = X.ButtonPressMask | X.ButtonReleaseMask | X.PointerMotionMask

    def __init__(self, session, box=(720, 560, 160, 100), override_redirect=False):
        self.x = display.Display(session.env["DISPLAY"])
        screen = self.x.screen()
        self.root = screen.root
        self.window = self.root.create_window(*box, 0, screen.root_depth, background_pixel=screen.white_pixel,
                                              override_redirect=override_redirect)
        self.window.set_wm_name("another client")

    def grab_pointer(self):
        return self.root.grab_pointer(False, self.MASK, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE,
                                      X.CurrentTime)

    def map(self):
        self.window.map()
        self.x.sync()

    def ungrab_pointer(self):
        self.x.ungrab_pointer(X.CurrentTime)
        self.x.sync()

    def close(self):
        self.x.close()


def capture_taken(t, session, program, main, x_main, normal):
    """Another client's window comes up and takes the pointer mid-drag: the drag is cancelled."""
    board = check_board(t, program, main, "before a drag loses the pointer")
    number = board.neighbours()[0]
    if start_drag(t, session, board, number, normal, pictures="cursor-theme") is None:
        session.xdotool("mouseup", 1)
        return
    other = OtherClient(session)
    try:
        status = other.grab_pointer()
        t.expect(status == X.AlreadyGrabbed,
                 f"while tile {number} is dragged the program holds the pointer: another client's grab "
                 f"answers AlreadyGrabbed ({X.AlreadyGrabbed}), got {status}")
        if status == X.GrabSuccess:
            other.ungrab_pointer()
        other.map()
        wait_until(lambda: session.active_window() == other.window.id,
                   "the window manager to activate the other client's window")
        try:
            wait_until(lambda: other.grab_pointer() == X.GrabSuccess,
                       "the program to give the pointer up once its window is no longer active")
        except harness.Failure as failure:
            t.expect(False, f"{failure}; cursor {session.cursor()}")
        else:
            # The other client's grab shows no cursor of its own: over the program's window it is the window's.
            expect_normal_cursor(t, session, normal, "over the program while another client holds the pointer")
            other.ungrab_pointer()
        # The button comes up over the gap, where the drag would have dropped.
        session.xdotool("mouseup", 1)
        expect_normal_cursor(t, session, normal, "over the program once the button is up")
    finally:
        other.close()
    activate(session, x_main)
    t.expect(program.proc.poll() is None, "the program lives on after losing the pointer mid-drag")
    neighbour_drag_works(t, session, program, main, board, "after a drag lost the pointer")
    expect_normal_cursor(t, session, normal, "after an ordinary drag")


def released_under_another_window(t, session, program, main, x_main, normal):
    """Another client's window comes up over the gap mid-drag, taking nothing from the program: the
    release there is not over the board, so nothing drops."""
    board = check_board(t, program, main, "before a window covers the gap")
    number = board.neighbours()[0]
    if start_drag(t, session, board, number, normal) is None:
        session.xdotool("mouseup", 1)
        return
    other = OtherClient(session, board.box(board.gap), override_redirect=True)
    try:
        other.map()
        t.expect(session.active_window() == x_main.id, "the covering window leaves the program's window active")
        session.xdotool("mouseup", 1)
        # The program gives the pointer up once it has handled the release, and it asks what lies
        # under the pointer before that: only then may the covering window go.
        try:
            wait_until(lambda: other.grab_pointer() == X.GrabSuccess, "the program to give the pointer up")
            other.ungrab_pointer()
        except harness.Failure as failure:
            t.expect(False, str(failure))
    finally:
        other.close()
    neighbour_drag_works(t, session, program, main, board, "after a release over another client's window")
    expect_normal_cursor(t, session, normal, "after a release over another client's window")


def new_game_burst(t, session, program, main, normal):
    """"Новая игра" pressed five times from the keyboard while a tile is held: each press deals anew."""
    board = check_board(t, program, main, "before new games mid-drag")
    number = board.neighbours()[0]
    if start_drag(t, session, board, number, normal) is None:
        session.xdotool("mouseup", 1)
        return
    def focused(n):
        found = tiles(program, main).get(n, [])
        return len(found) == 1 and found[0].getState().contains(session.atspi.STATE_FOCUSED)
    wait_until(lambda: focused(number), f"the pressed tile {number} to have the focus")

    # Tab walks the tiles by number, then reaches "Новая игра"; the deals leave the focus on it,
    # so Return deals again and again, and Tab then goes on to "В ы х о д".
    presses = 5
    keys = ["Tab"] * (16 - number) + ["Return"] * presses + ["Tab"]
    session.xdotool("key", "--delay", "2", *keys)
    try:
        wait_until(lambda: session.cursor() == normal and command_focused(program, main, "Выход"),
                   "the drag to end and the focus to go from 'Новая игра' to 'В ы х о д'")
    except harness.Failure as failure:
        t.expect(False, f"{failure}: cursor {session.cursor()}, normal {normal}, focused {focused_names(program, main)}")
    t.expect(program.proc.poll() is None, "the program lives through new games mid-drag")
    dealt = check_board(t, program, main, f"after {presses} new games mid-drag")
    t.expect(dealt.cells != board.cells, f"the presses dealt anew: {board} -> {dealt}")

    # The button comes up where the old gap was; no drag is left to drop.
    session.xdotool("mouseup", 1)
    expect_normal_cursor(t, session, normal, "once the button is up after the new games")
    if dealt.gap is not None and not dealt.misplaced:
        neighbour_drag_works(t, session, program, main, dealt, "after new games mid-drag")


def closed_mid_drag(t, session, program, main, normal):
    """Alt+F4 with a tile held: the window closes and the program ends normally."""
    board = Board(program, main)
    number = board.farthest()
    x, y = board.centre(board.cells[number])
    session.xdotool(*session.move_to(x, y), "mousedown", 1, "sleep", "0.02", "mousemove", x + 12, y + 6)
    try:
        wait_until(lambda: session.cursor() != normal, f"the drag cursor with tile {number} held")
    except harness.Failure as failure:
        t.expect(False, str(failure))
    session.key("alt+F4")
    try:
        status = program.wait_exit()
    except harness.Failure as failure:
        t.expect(False, f"Alt+F4 mid-drag: {failure}")
        status = None
    finally:
        session.xdotool("mouseup", 1)
    if status is not None:
        t.expect(status == 0, f"Alt+F4 mid-drag ends the program with status 0, got {status}: {program.stderr()}")


def launch(session):
    """The program, its main window active, and the window's own cursor read over a tile before
    any drag: what every drag must give back."""
    program, main, x_main = session.launch_active(TITLE)
    board = Board(program, main)
    session.xdotool(*session.move_to(*board.centre(board.cells[board.farthest()])), "sleep", "0")
    normal = wait_until(session.cursor, "a cursor over the main window")
    return program, main, x_main, normal


def test_faults(session):
    t = session
    program, main, x_main, normal = launch(session)
    capture_taken(t, session, program, main, x_main, normal)
    released_under_another_window(t, session, program, main, x_main, normal)
    new_game_burst(t, session, program, main, normal)
    closed_mid_drag(t, session, program, main, normal)


def test_pointers_without_theme(session):
    """No pointer theme anywhere, as on a freshly installed system: the X server's cursor font and
    the window manager's arrow are all there is, and a drag still shows pointers of its own."""
    t = session
    program, main, _, normal = launch(session)
    session.save_cursor("no-cursor-theme-normal")
    board = check_board(t, program, main, "without a pointer theme")
    number = board.neighbours()[0]
    accepting = start_drag(t, session, board, number, normal, pictures="no-cursor-theme")
    session.xdotool("mouseup", 1)
    if accepting is None:
        return
    try:
        wait_until(lambda: Board(program, main).cells.get(number) == board.gap,
                   f"tile {number} to drop into the gap {board.gap} without a pointer theme")
    except harness.Failure as failure:
        t.expect(False, f"{failure}; board {Board(program, main)}")
    expect_normal_cursor(t, session, normal, "after a drop without a pointer theme")


if __name__ == "__main__":
    program_path, out_dir = sys.argv[1], sys.argv[2]
    if sys.argv[3:] == ["--no-cursor-theme"]:
        # Libxcursor finds no theme in an empty folder, whatever theme is named; a named one that
        # does not exist keeps it from falling back on the system's "default".
        with tempfile.TemporaryDirectory(prefix="kvadrelka-no-cursors-") as empty:
            sys.exit(harness.main(test_pointers_without_theme, program_path, window_manager=True, out_dir=out_dir,
                                  deadline=25,
                                  env={"XCURSOR_PATH": empty, "XCURSOR_THEME": "kvadrelka-no-such-theme"}))
    # Each session runs in a process of its own: AT-SPI keeps to the first session bus it met.
    status = harness.main(test_faults, program_path, window_manager=True, out_dir=out_dir)
    status |= subprocess.run([sys.executable, "-B", __file__, program_path, out_dir, "--no-cursor-theme"],
                             preexec_fn=harness.die_with_parent).returncode
    sys.exit(1 if status else 0)
