"""End to end under GNOME's Mutter, headless: the program on X11 through XWayland and natively on Wayland."""
import os
import re
import sys
import time

import as_user
import cases
from accessibility import win
from compositor import CompositorSession, OnScreen
from harness import (BOARD_AT, CELL, CENTRED, SCREEN, Board, Failure, button, captions, descendants, extents, inside,
                     off_centre, press_button, run, showing, texts, wait_ready, wait_until)
from remote_desktop import BTN_RIGHT, RemoteDesktop

MAIN, ABOUT, APPLICATION = "Квадрелька", "О программе", "kvadrelka"
ORIGIN, CLIENT = (319, 194), (216, 283)  # the main window's frame on X11, and its own size
TITLE_GRIP = 12  # pixels above the main window's own top edge: on the title bar Qt draws natively
RETURN = 0xff0d  # its keysym


class Mutter(CompositorSession):
    """Mutter on one virtual monitor (XWayland beside it, if asked), a session bus, and the programs started in them.

    Mutter wants the session bus before it starts, and settings of its own (kept in memory); every input
    goes through its RemoteDesktop interface, so Mutter itself sees the pointer and the keys.
    """

    def __init__(self, program, out_dir, xwayland):
        super().__init__(program, out_dir)
        self.xwayland = xwayland

    def _start(self):
        self._new_home()
        self.env["GSETTINGS_BACKEND"] = "memory"
        self._start_bus()
        # Mutter runs its command once it listens (and XWayland is up), in an environment that names its
        # displays; it ends when the command does, so the command stays.
        displays = os.path.join(self._tmp, "displays")
        record = f'printf "%s\\n%s\\n%s\\n" "$WAYLAND_DISPLAY" "$DISPLAY" "$XAUTHORITY" > {displays}.new' \
                 f' && mv {displays}.new {displays} && exec sleep 86400'
        mutter = self._spawn(["mutter", "--headless", "--wayland", "--virtual-monitor", f"{SCREEN[0]}x{SCREEN[1]}"]
                             + ([] if self.xwayland else ["--no-x11"]) + ["--", "sh", "-c", record], "mutter")

        def ready():
            if mutter.poll() is not None:
                raise Failure(f"mutter exited with {mutter.returncode}: {self.log_text('mutter')[-2000:]}")
            return os.path.exists(displays)
        wait_ready(ready, "mutter to listen")
        with open(displays) as f:
            names = f.read().split("\n")
        self.env["WAYLAND_DISPLAY"] = names[0]
        if self.xwayland:
            self.env["DISPLAY"], self.env["XAUTHORITY"] = names[1], names[2]
        os.environ.update(self.env)  # the X tools and AT-SPI talk to these
        found = re.search(r"using mutter ([\w.]+)", self.log_text("mutter"))
        self.version = found.group(1) if found else "(version not told)"
        self.device = RemoteDesktop(self.env["DBUS_SESSION_BUS_ADDRESS"])
        self._load_atspi()

    def window_shot(self, name, x_window):
        """A picture of the X window's own surface, frame left out: XWayland gives none of its root window."""
        os.makedirs(self.out_dir, exist_ok=True)
        run("import", "-window", str(x_window.id), os.path.join(self.out_dir, name + ".png"))

    def key(self, keysym):
        self.device.key(keysym)


# ---- where a window stands -----------------------------------------------------------------------

PROBE_WAIT = 2.0  # seconds a probe press is given to move the focus before it counts as landing on none
FIRST_PROBE_WAIT = 0.5  # the same while looking for the window, where most presses land on none
MUTTER43_PLACE = (69, 74)  # where Mutter 43 puts the main window's own top-left corner on an empty screen


def focused_button(window, atspi):
    """The name and window-relative box of the button with the keyboard focus in the window, or None."""
    for b in descendants(window, atspi.ROLE_PUSH_BUTTON):
        if showing(b, atspi) and b.getState().contains(atspi.STATE_FOCUSED):
            return b.name, extents(b, atspi)
    return None


def locate(session, program, main, near=()):
    """How far the main window's own points (AT-SPI's) lie from the screen's: dx, dy; near, the places to try first.

    On Wayland a client does not know where its windows stand, and Mutter tells no one. A press of the
    right button on a tile gives it the focus and does nothing else (no drag, no click, here or on the
    title bar), so each press says which tile the pointer was over, and that the window lies within 50
    pixels of somewhere. The first presses go where the window is likely to stand; each next one at a
    corner where four tiles meet, placed so that which of the four it lands on halves what is left to
    know in both directions. A focus that moves later than a probe waits for it is taken for the next
    one's: so the answer is checked by a press on the very corner pixels of two tiles, and sought once
    more, more patiently, if they miss.
    """
    atspi = session.atspi
    # Mutter activates the window as it maps it, and the window gives tile 1 the focus then: that first.
    wait_until(lambda: focused_button(main, atspi), "the main window to be active, a tile focused")
    for patience in (1, 4):
        offset = _search(session, program, main, near, patience)
        if offset and _confirmed(session, program, main, offset):
            return offset
    raise Failure(f"no place of the main window found that presses confirm (the last search found {offset})")


def _search(session, program, main, near, patience):
    low, high = None, None
    for point in _first_probes(near):
        hit = _probe(session, main, point, FIRST_PROBE_WAIT * patience)
        if hit:
            low, high = _bounds(point, hit[1])
            break
    if low is None:
        return None
    for _ in range(12):
        if low == high:
            return low
        if low[0] > high[0] or low[1] > high[1]:
            return None  # a probe was answered by another's press
        board = Board(program, main)
        corner = _corner(board, focused_button(main, session.atspi))
        middle = ((low[0] + high[0]) // 2, (low[1] + high[1]) // 2)
        point = (corner[0] + middle[0], corner[1] + middle[1])
        hit = _probe(session, main, point, PROBE_WAIT * patience)
        if not hit:
            return None
        hit_low, hit_high = _bounds(point, hit[1])
        low = (max(low[0], hit_low[0]), max(low[1], hit_low[1]))
        high = (min(high[0], hit_high[0]), min(high[1], hit_high[1]))
    return None


def _corner(board, focus):
    """A corner (window-relative) where four tiles meet, none of them the focused one."""
    for r in range(1, 4):
        for c in range(1, 4):
            cells = ((c, r), (c + 1, r), (c, r + 1), (c + 1, r + 1))
            if all(cell in board.cells.values() and (not focus or board.box(cell) != focus[1]) for cell in cells):
                return (board.origin[0] + CELL * c, board.origin[1] + CELL * r)
    raise Failure(f"no four tiles meet clear of the gap and the focus: {board}")


def _confirmed(session, program, main, offset):
    """Presses on the top-left pixel of one tile and the bottom-right pixel of another land on those tiles."""
    board = Board(program, main)
    for corner in ((0, 0), (CELL - 1, CELL - 1)):
        focus = focused_button(main, session.atspi)
        number = next(n for n in sorted(board.boxes) if not focus or board.boxes[n] != focus[1])
        box = board.boxes[number]
        point = (box[0] + corner[0] + offset[0], box[1] + corner[1] + offset[1])
        hit = _probe(session, main, point)
        if not hit or hit[0] != str(number):
            return False
    return True


def _first_probes(near):
    """Screen points to press until one lands on a tile that has not the focus: three cells (one of them
    neither the gap nor the focused tile) of the main window standing at each place near, where Mutter 43
    puts it and where it would stand centred; then every 100 pixels, nearest to Mutter 43's place first.
    The board is 200 pixels square, so some of these land on it wherever it stands."""
    for x, y in (*near, MUTTER43_PLACE, ((SCREEN[0] - 216) // 2, (SCREEN[1] - 283) // 2)):
        for column, row in ((2, 2), (3, 2), (2, 3)):
            yield (x + BOARD_AT[0] + CELL * column - CELL // 2, y + BOARD_AT[1] + CELL * row - CELL // 2)
    grid = [(x, y) for x in range(50, SCREEN[0], 100) for y in range(50, SCREEN[1], 100)]
    yield from sorted(grid, key=lambda p: abs(p[0] - MUTTER43_PLACE[0]) + abs(p[1] - MUTTER43_PLACE[1]))


def _bounds(point, box):
    """The offsets that put the point inside the box (window-relative): the lowest and the highest."""
    return ((point[0] - box[0] - box[2] + 1, point[1] - box[1] - box[3] + 1), (point[0] - box[0], point[1] - box[1]))


def _probe(session, main, point, timeout=PROBE_WAIT):
    """A right-button press and release at the screen point; the button it moved the focus to, or None."""
    before = focused_button(main, session.atspi)
    session.device.move(*point)
    session.device.button(True, BTN_RIGHT)
    session.device.button(False, BTN_RIGHT)
    try:
        return wait_until(lambda: (lambda now: now if now and now != before else None)(
            focused_button(main, session.atspi)), f"a button to take the focus at {point}", timeout=timeout)
    except Failure:
        return None


# ---- the cases ---------------------------------------------------------------------------------------

def states(accessible, atspi, *names):
    found = accessible.getState()
    return [name for name in names if found.contains(getattr(atspi, "STATE_" + name))]


def check_start(t, session, program):
    """The main window maps with fifteen tiles and a gap; on X11 its frame stands at its designed place.

    Gives the window's accessible and the view of the screen its points need."""
    main = program.window(MAIN)
    box = extents(main, session.atspi)
    t.expect(box[2:] == CLIENT, f"the main window is {CLIENT[0]}x{CLIENT[1]}, got {box[2:]}")
    if session.xwayland:
        x_main = program.x_window(MAIN)
        t.expect(x_main.frame_origin() == ORIGIN,
                 f"the main window's frame stands at {ORIGIN}, got {x_main.frame_origin()}")
        # The program learns where the window manager put the window a moment after it maps; until then
        # AT-SPI reads the window and its tiles where they were and where they are, mixed.
        client = x_main.box()
        try:
            wait_until(lambda: extents(main, session.atspi) == client, "AT-SPI to place the main window where X does")
        except Failure as failure:
            t.expect(False, f"{failure}: {extents(main, session.atspi)}, X {client}")
    board = Board(program, main)
    cases.check_dealt(t, board, "at the start")
    if session.xwayland:
        session.window_shot("start", x_main)
        return main, OnScreen.shifted(session, (0, 0))
    offset = locate(session, program, main)
    print(f"natively, the main window's own top-left corner stands at {offset} on the screen", flush=True)
    return main, OnScreen.shifted(session, offset)


def check_moves(t, view, program, main):
    """A neighbour of the gap dragged into it changes places with the gap; a far tile stays."""
    board = Board(program, main)
    neighbour = board.neighbours()[0]
    moved = cases.move_neighbour(t, view, program, main, board, neighbour)
    if moved is not None:
        cases.check_swapped(t, board, moved, neighbour)
        cases.check_far_then_neighbour(t, view, program, main, moved)


def check_about(t, view, program, main):
    """'О программе' opens the About window, active, its one button 'Хорошо'; Return closes it."""
    atspi = view.atspi
    press_button(view, main, ABOUT)
    about = program.window(ABOUT)
    names = captions(about)
    t.expect(names == ["Хорошо"], f"the About window's one button reads 'Хорошо' when first shown, got {names}")
    try:
        wait_until(lambda: states(about, atspi, "ACTIVE"), "the About window to be active")
    except Failure as failure:
        t.expect(False, str(failure))
    view.key(RETURN)
    try:
        program.window_hidden(ABOUT)
    except Failure as failure:
        t.expect(False, f"Return closes the About window: {failure}")


def watch_box(t, session, program, main, alert, what):
    """After a press or a drag on the blocked main window: the box comes (or stays) active, its OK focused, and
    stays so for a second. Prints what was seen in turn. On X11 the window manager is asked too, and says
    which of the two is in front; natively nothing tells the stacking but a picture of the screen, which
    Mutter gives only through PipeWire."""
    atspi = session.atspi
    ok = button(alert, "OK")
    x_main = program.x_window(MAIN) if session.xwayland else None
    x_alert = program.x_window(APPLICATION) if session.xwayland else None

    def now():
        seen = {"box": tuple(states(alert, atspi, "ACTIVE")), "OK": tuple(states(ok, atspi, "FOCUSED")),
                "main": tuple(states(main, atspi, "ACTIVE"))}
        if x_main:
            active = session.active_window()
            seen["X active"] = {x_alert.id: "box", x_main.id: "main"}.get(active, active)
            stack = session.stacking()
            seen["X in front"] = "box" if stack.index(x_alert.id) > stack.index(x_main.id) else "main"
        return seen

    def good(seen):
        return (seen["box"] == ("ACTIVE",) and seen["OK"] == ("FOCUSED",) and not seen["main"]
                and seen.get("X active", "box") == "box" and seen.get("X in front", "box") == "box")
    seen = []
    deadline, held_since = time.monotonic() + 5, None
    while time.monotonic() < deadline:
        state = now()
        if not seen or seen[-1] != state:
            seen.append(state)
        held_since = (held_since or time.monotonic()) if good(state) else None
        if held_since and time.monotonic() - held_since >= 1:
            break
        time.sleep(0.05)
    print(f"{what}, in turn: {seen}", flush=True)
    t.expect(good(seen[-1]), f"{what}, the box is active (and in front, on X11) and its OK has the focus for a second: "
                             f"{seen[-1]}")


def title_bar(session, program, view):
    """Where the main window stands (its frame's corner on X11, its own natively) and a point on its title bar:
    Mutter's frame's on X11, the one Qt draws itself natively."""
    if session.xwayland:
        x_main = program.x_window(MAIN)
        corner = x_main.frame_origin()
        return corner, x_main.title_bar(along=40)
    return view.offset, view.point((40, -TITLE_GRIP))


def placed(session, program, main, view, near):
    """The view of the screen for the main window as it stands now, and where it stands (see title_bar);
    natively, the places near are tried first."""
    if session.xwayland:
        return view, program.x_window(MAIN).frame_origin()
    view = OnScreen.shifted(session, locate(session, program, main, near))
    return view, view.offset


def check_title_drag(t, session, program, main, view):
    """With nothing open over it, a drag on the main window's title bar moves the window as far as the pointer."""
    before, grip = title_bar(session, program, view)
    session.drag(grip, (grip[0] + 40, grip[1] + 30))
    expected = (before[0] + 40, before[1] + 30)
    if session.xwayland:
        try:
            wait_until(lambda: program.x_window(MAIN).frame_origin() == expected, "the main window to move")
        except Failure:
            pass  # told below
    view, after = placed(session, program, main, view, (expected, before))
    t.expect(after == expected, f"a drag on the title bar from {grip} moves the main window from {before} to "
                                f"{expected}, got {after}")
    return view


def check_victory(t, session, view, program, main):
    """Won by drags; the box 'Победа' comes up (its frame centred, on X11), and keeps the focus after a press
    and after a title-bar drag on the main window; Return closes it."""
    atspi = session.atspi
    board = win(t, view, program, main)
    if board is None:
        return view
    alert = program.window(APPLICATION)
    labels = texts(alert)
    t.expect(labels == ["Победа"], f"the box says 'Победа', got {labels}")
    if session.xwayland:
        x_alert = program.x_window(APPLICATION)
        frames, end = [], time.monotonic() + 2
        while time.monotonic() < end:
            frames.append(x_alert.frame_box())
            time.sleep(0.05)
        offsets = sorted({off_centre(f) for f in frames})
        print(f"the box's frame {frames[-1]}, its centre off the screen's by {offsets} in its first two seconds",
              flush=True)
        t.expect(all(abs(d) <= CENTRED for o in offsets for d in o),
                 f"the box's frame stays centred within {CENTRED} px for two seconds: offsets {offsets}")
        frame = frames[-1]
        session.window_shot("victory_box", x_alert)
    watch_box(t, session, program, main, alert, "as the box comes up")

    # A press on the main window, where the box does not cover it.
    own = extents(main, atspi)[:2]  # the screen's point on X11, 0, 0 natively
    press = view.point((own[0] + 4, own[1] + CLIENT[1] - 4))  # the window's bottom-left margin, clear of every control
    if session.xwayland:
        t.expect(not inside(press, frame), f"the press at {press} is clear of the box {frame}")
    session.click(press)
    watch_box(t, session, program, main, alert, f"after a press on the main window at {press}")

    # A drag of the main window by its title bar: Mutter's frame on X11, Qt's own natively.
    before, grip = title_bar(session, program, view)
    session.drag(grip, (grip[0] + 60, grip[1] + 40))
    watch_box(t, session, program, main, alert, f"after a drag of the main window's title bar from {grip}")
    if session.xwayland:
        t.expect(x_alert.frame_box() == frame, f"the box stays where it was: {x_alert.frame_box()}, was {frame}")
    session.key(RETURN)
    try:
        wait_until(lambda: not shows(program, APPLICATION), "Return to close the box", timeout=5)
    except Failure as failure:
        t.expect(False, f"after the drag, {failure}")
        button(alert, "OK").queryAction().doAction(0)  # to go on
        program.window_hidden(APPLICATION)
    view, after = placed(session, program, main, view, ((before[0] + 60, before[1] + 40), before))
    if after == before:
        print(f"the title-bar drag did not move the main window: Mutter {session.version} gives it no pointer while "
              f"the box is open, so a drag on its title bar cannot take the focus from the box here", flush=True)
    else:
        print(f"the title-bar drag moved the main window from {before} to {after}", flush=True)
    t.expect(Board(program, main).cells == board.cells, "nothing on the board moved while the box was open")
    return view


def play(session):
    t = session
    program = session.launch("xcb" if session.xwayland else "wayland")
    main, view = check_start(t, session, program)
    check_moves(t, view, program, main)
    check_about(t, view, program, main)
    view = check_title_drag(t, session, program, main, view)
    view = check_victory(t, session, view, program, main)
    cases.check_exit(t, view, program, main)


def shows(program, title):
    """Whether a window of the program with this title shows, to AT-SPI."""
    app = program.application()
    windows = [app.getChildAtIndex(i) for i in range(app.childCount)] if app is not None else []
    return any(w.name == title and showing(w, program.atspi) for w in windows)


if __name__ == "__main__":
    program_path, out_dir, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    xwayland = mode == "xwayland"
    sys.exit(as_user.main(play, program_path, os.path.join(out_dir, f"mutter_{mode}"),
                          lambda program, out: Mutter(program, out, xwayland), "mutter", x11=xwayland))
