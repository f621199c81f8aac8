"""End to end under sway, headless: the program on native Wayland and on X11 through XWayland, real pointer input."""
import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

import harness
from accessibility import win
from harness import CELL, SCREEN, Board, Failure, Image, centre, descendants, extents, wait_until
from virtual_pointer import ProtocolError, VirtualPointer

USER = "kvadrelka-e2e"  # sway will not run as root: the compositor and the program run as this user
MAIN, ABOUT, APPLICATION = "Квадрелька", "О программе", "kvadrelka"
BOARD_AT = (8, 8)  # the board panel's corner in the main window
ABOUT_PARKED = (700, 60)  # where the About window is moved, clear of the main window
REFUSAL_WAIT = 4.0  # seconds a drop is given to show before it counts as refused


class Sway(harness.Session):
    """sway on one headless output (XWayland too, if asked), a session bus, and the programs started in them.

    Every process runs as the user this process is; the screen is read with grim and sway's tree,
    the widgets through AT-SPI, and the pointer is a virtual one on sway's seat.
    """

    def __init__(self, program, out_dir, xwayland, scale=1):
        super().__init__(program, window_manager=False, out_dir=out_dir)
        self.xwayland = xwayland
        self.scale = scale  # the output's: its layout stays SCREEN in logical pixels, its pixels are scale times as many
        self.pointer = None

    def _start(self):
        runtime = self._new_home()
        # No bar, no background, every window floating where sway puts it; XWayland started on first use.
        # Otherwise sway's defaults: a window that only asks to be activated is marked urgent, not raised
        # or focused. The exec line tells us which X display XWayland was given.
        display_file = os.path.join(self._tmp, "display")
        config = os.path.join(self._tmp, "sway.config")
        with open(config, "w") as f:
            f.write(f"output HEADLESS-1 resolution {SCREEN[0] * self.scale}x{SCREEN[1] * self.scale} position 0 0 "
                    f"scale {self.scale}\n"
                    'for_window [title=".*"] floating enable\n'
                    "focus_follows_mouse no\n"
                    f"xwayland {'enable' if self.xwayland else 'disable'}\n")
            if self.xwayland:
                f.write(f"exec printf %s \"$DISPLAY\" > {display_file}\n")
        # No GPU here: the pixman renderer draws the same pixels every run.
        sway = self._spawn(["sway", "-c", config], "sway",
                           env=dict(self.env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                                    WLR_RENDERER="pixman"))
        self.ipc = os.path.join(runtime, f"sway-ipc.{os.getuid()}.{sway.pid}.sock")

        def ready():
            if sway.poll() is not None:
                raise Failure(f"sway exited with {sway.returncode}: {self._log_text('sway')[-2000:]}")
            sockets = [n for n in os.listdir(runtime) if n.startswith("wayland-") and not n.endswith(".lock")]
            if not (sockets and os.path.exists(self.ipc)
                    and harness.run("swaymsg", "-s", self.ipc, "-t", "get_outputs", check=False)):
                return None
            if self.xwayland and not (os.path.exists(display_file) and open(display_file).read()):
                return None
            return sockets[0]
        self.env["WAYLAND_DISPLAY"] = _wait_for(ready, "sway to listen")
        if self.xwayland:
            with open(display_file) as f:
                self.env["DISPLAY"] = f.read()
        os.environ.update(self.env)  # grim and swaymsg talk to this compositor
        self.version = json.loads(self.swaymsg("-t", "get_version"))["human_readable"]

        self.pointer = VirtualPointer(os.path.join(runtime, self.env["WAYLAND_DISPLAY"]), SCREEN)
        self.pointer.move(SCREEN[0] - 1, SCREEN[1] - 1)  # out of every window's way

        self._start_bus()
        self._load_atspi()

    def close(self):
        if self.pointer is not None:
            try:
                self.pointer.close()
            except (OSError, ProtocolError):
                pass  # the compositor may be gone already
            self.pointer = None
        super().close()

    def launch(self, platform, env=None, unset=()):
        """The program on Qt's platform plugin 'wayland' or 'xcb'; platform None leaves the choice to the program."""
        env = dict(self.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **(env or {}))
        if platform:
            env["QT_QPA_PLATFORM"] = platform
        for name in unset:
            env.pop(name, None)
        index = sum(1 for name, _ in self._logs if name.startswith("kvadrelka"))
        proc = self._spawn([self.program], f"kvadrelka{index}", env=env)
        return harness.Program(self, proc, f"kvadrelka{index}")

    # ---- sway ------------------------------------------------------------------------------

    def swaymsg(self, *args):
        return harness.run("swaymsg", "-s", self.ipc, *args)

    def views(self):
        """Every window sway shows, bottom to top of its workspace's floating stack."""
        found = []

        def walk(node):
            if node.get("pid") is not None:
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(self.swaymsg("-t", "get_tree")))
        return found

    def view(self, program, title):
        """The program's window with this title as sway's tree shows it, or None."""
        for node in self.views():
            if node["pid"] == program.pid and node["name"] == title:
                return node
        return None

    def wait_view(self, program, title):
        """The window once sway has framed it: for a moment after it maps it has no title bar, and its
        surface stands where the title bar goes."""
        return wait_until(lambda: framed(self.view(program, title)), f"sway to show the window '{title}', framed")

    # ---- input and screen ------------------------------------------------------------------

    def click(self, point):
        self.pointer.click(point)

    def drag(self, start, end, steps=6):
        self.pointer.drag(start, end, steps)

    def screenshot(self, name, box=None):
        os.makedirs(self.out_dir, exist_ok=True)
        path = os.path.join(self.out_dir, name + ".png")
        harness.run("grim", *_geometry(box), path)
        return path

    def grab(self, box=None):
        """The screen, or the box of it, as an RGB image; points in it stay the screen's."""
        data = subprocess.run(["grim", *_geometry(box), "-t", "ppm", "-"],
                              capture_output=True, timeout=harness.TIMEOUT, check=True).stdout
        image = Image.from_ppm(data)
        return Shifted(image, box[:2] if box else (0, 0))


def framed(node):
    return node if node and node["deco_rect"]["height"] else None


def _geometry(box):
    return ["-g", f"{box[0]},{box[1]} {box[2]}x{box[3]}"] if box else []


def _wait_for(condition, what):
    """wait_until, but a Failure the condition raises ends the wait at once."""
    failure = []

    def checked():
        try:
            return condition()
        except Failure as error:
            failure.append(error)
            return True
    result = wait_until(checked, what)
    if failure:
        raise failure[0]
    return result


class Shifted:
    """An image of part of the screen, read at screen points."""

    def __init__(self, image, origin):
        self.image, self.origin = image, origin

    def pixel(self, x, y):
        return self.image.pixel(x - self.origin[0], y - self.origin[1])

    def colours(self, box):
        return self.image.colours((box[0] - self.origin[0], box[1] - self.origin[1], box[2], box[3]))


def content(node):
    """Where the window's own surface lies on the screen: x, y, width, height."""
    rect, inner = node["rect"], node["window_rect"]
    return (rect["x"] + inner["x"], rect["y"] + inner["y"], inner["width"], inner["height"])


def frame(node):
    """The window with sway's border and title bar: x, y, width, height."""
    rect, title = node["rect"], node["deco_rect"]["height"]
    return (rect["x"], rect["y"] - title, rect["width"], rect["height"] + title)


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def inside(point, box):
    return box[0] <= point[0] < box[0] + box[2] and box[1] <= point[1] < box[1] + box[3]


class OnScreen:
    """One window of the program as AT-SPI reads it, placed where sway shows it.

    On Wayland a client does not know where its windows stand, so what AT-SPI gives is the window's
    own idea of its place; the offset to the screen comes from sway. Drags and clicks at AT-SPI's
    points land at the screen's; everything else is the session's.
    """

    def __init__(self, session, accessible, node):
        self.session = session
        x, y = content(node)[:2]
        ax, ay = extents(accessible, session.atspi)[:2]
        self.offset = (x - ax, y - ay)

    @classmethod
    def shifted(cls, session, offset):
        """The session with the window's points taken to the screen's by this offset, found otherwise."""
        view = cls.__new__(cls)
        view.session, view.offset = session, offset
        return view

    def point(self, point):
        return (point[0] + self.offset[0], point[1] + self.offset[1])

    def click(self, point):
        self.session.click(self.point(point))

    def drag(self, start, end, steps=6):
        self.session.drag(self.point(start), self.point(end), steps)

    def __getattr__(self, name):
        return getattr(self.session, name)


# ---- the board as the screen shows it --------------------------------------------------------------

def screen_board(session, node):
    """The cells the screen shows bare (the gap: one flat colour, the window's own) and drawn (tiles);
    none where the session cannot see the screen."""
    if not getattr(session, "sees_screen", True):
        return [], []
    x, y = content(node)[:2]
    image = session.grab((x, y, BOARD_AT[0] + 4 * CELL, BOARD_AT[1] + 4 * CELL))
    background = image.pixel(x + 3, y + 3)  # the window's margin
    bare, drawn = [], []
    for row in range(1, 5):
        for column in range(1, 5):
            left, top = x + BOARD_AT[0] + CELL * (column - 1), y + BOARD_AT[1] + CELL * (row - 1)
            colours = image.colours((left + 4, top + 4, CELL - 8, CELL - 8))
            (bare if colours == {background} else drawn).append((column, row))
    return bare, drawn


def shows_gap(session, node, cell):
    """The screen shows the board with exactly this cell bare and the fifteen others drawn (where the
    session can see the screen at all)."""
    if not getattr(session, "sees_screen", True):
        return True
    bare, drawn = screen_board(session, node)
    return bare == [cell] and len(drawn) == 15


def buttons(accessible, atspi):
    return [b for b in descendants(accessible) if b.getRole() == atspi.ROLE_PUSH_BUTTON]


def button(accessible, atspi, caption):
    found = [b for b in buttons(accessible, atspi) if b.name == caption]
    if not found:
        raise Failure(f"no button '{caption}' in '{accessible.name}'")
    return found[0]


def drop(session, program, main, node, number, timeout=harness.TIMEOUT):
    """Drags tile number into the gap; the board afterwards once it moved there, None when it did not."""
    view = OnScreen(session, main, node)
    board = Board(program, main)
    start, gap = board.cells[number], board.gap
    view.drag(board.centre(start), board.centre(gap))

    def landed():
        after = Board(program, main)
        return after if after.cells.get(number) == gap and shows_gap(session, node, start) else None
    try:
        return wait_until(landed, f"tile {number} to move from {start} into the gap {gap}", timeout=timeout)
    except Failure:
        return None


# ---- the cases ---------------------------------------------------------------------------------------

def check_start(t, session, program, shell):
    """The main window maps, on the platform asked for, with fifteen tiles and a gap on the board."""
    main = program.window(MAIN)
    node = session.wait_view(program, MAIN)
    t.expect(node["shell"] == shell, f"the main window is a {shell} window to sway, got {node['shell']}")
    t.expect(content(node)[2:] == (216, 283), f"the main window's surface is 216x283, got {content(node)}")
    board = Board(program, main)
    t.expect(sorted(board.cells) == list(range(1, 16)) and board.hidden == [16] and board.gap is not None
             and not board.misplaced, f"fifteen tiles on their cells and a gap: {board}")
    bare, drawn = screen_board(session, node)
    t.expect(bare == [board.gap] and len(drawn) == 15,
             f"the screen shows the gap {board.gap} bare and fifteen tiles drawn, got bare {bare}")
    session.screenshot("start", frame(node))
    return main, node, board


def check_moves(t, session, program, main, node, board):
    """A neighbour of the gap dragged into it changes places with the gap; a far tile stays."""
    neighbour = board.neighbours()[0]
    moved = drop(session, program, main, node, neighbour)
    if not t.expect(moved is not None, f"tile {neighbour} next to the gap {board.gap} moves into it: {board} -> "
                                       f"{Board(program, main)}, screen {screen_board(session, node)[0]} bare"):
        return
    t.expect(moved.gap == board.cells[neighbour] and
             {n: c for n, c in moved.cells.items() if n != neighbour}
             == {n: c for n, c in board.cells.items() if n != neighbour},
             f"tile {neighbour} and the gap change places, nothing else moves: {board} -> {moved}")

    # The far tile's drag is handled before the neighbour's that follows it: once the board has
    # changed, the far one has surely been seen.
    view = OnScreen(session, main, node)
    far = moved.farthest()
    view.drag(moved.centre(moved.cells[far]), moved.centre(moved.gap))
    neighbour = moved.neighbours()[0]
    view.drag(moved.centre(moved.cells[neighbour]), moved.centre(moved.gap))

    def changed():
        board = Board(program, main)
        return board if board.cells != moved.cells else None
    try:
        after = wait_until(changed, "the board to change after two drags")
    except Failure as failure:
        t.expect(False, f"{failure}; board {moved}")
        return
    t.expect(after.cells[far] == moved.cells[far] and after.cells[neighbour] == moved.gap
             and sum(after.cells[n] != moved.cells[n] for n in after.cells) == 1,
             f"tile {far} far from the gap stays, then tile {neighbour} moves in alone: {moved} -> {after}")
    t.expect(shows_gap(session, node, after.gap), f"the screen shows the gap at {after.gap}")


def open_about(t, session, program, main, node):
    """Opens the About window and moves it clear of the main window; gives its accessible and sway node."""
    OnScreen(session, main, node).click(centre(extents(button(main, session.atspi, ABOUT), session.atspi)))
    about = program.window(ABOUT)
    session.wait_view(program, ABOUT)
    session.swaymsg(f'[title="{ABOUT}"] move position {ABOUT_PARKED[0]} {ABOUT_PARKED[1]}')

    def parked():
        node = session.view(program, ABOUT)
        return node if node and not overlap(frame(node), frame(session.view(program, MAIN))) else None
    return about, wait_until(parked, "the About window to stand clear of the main window")


def tile_at(board, cell):
    return next(n for n, at in board.cells.items() if at == cell)


def check_rows_with_about(t, session, program, main, node):
    """With the About window open beside it, a drop into the gap works in every row of the board.

    The gap is first brought down to the bottom row. With the About window open it then walks up to
    the top row, the tile above it dragged down into it each time, and takes one step sideways there:
    one drop into each row, the top row last. A refused drop leaves the gap where it was, and the next
    drop is tried in the same row.
    """
    while Board(program, main).gap[1] < 4:
        board = Board(program, main)
        below = (board.gap[0], board.gap[1] + 1)
        if not t.expect(drop(session, program, main, node, tile_at(board, below)) is not None,
                        f"without the About window, the tile at {below} moves up into the gap {board.gap}"):
            return
    about, about_node = open_about(t, session, program, main, node)
    session.screenshot("about_open", (0, 0) + SCREEN)
    drops = {row: [] for row in range(1, 5)}
    for step in range(4):
        board = Board(program, main)
        column, row = board.gap
        source = (column, row - 1) if step < 3 and row > 1 else (column + 1 if column < 4 else column - 1, row)
        number = tile_at(board, source)
        moved = drop(session, program, main, node, number, timeout=REFUSAL_WAIT)
        drops[row].append(moved is not None)
        if moved is None:
            session.pointer.move(SCREEN[0] - 1, SCREEN[1] - 1)  # the pointer, drawn on the screen, off the board
        t.expect(moved is not None, f"with the About window open, tile {number} at {source} dropped into the gap "
                                    f"{board.gap} (row {row}) moves there: board {Board(program, main)}, "
                                    f"bare on the screen {screen_board(session, node)[0]}")
    print("drops into the gap with the About window open, by row: "
          + ", ".join(f"row {row}: {sum(r)}/{len(r)} moved" for row, r in drops.items()), flush=True)
    t.expect(all(drops.values()), f"a drop was tried in every row: {drops}")

    # Its one button closes it; the first showing reads "Хорошо".
    ok = button(about, session.atspi, "Хорошо")
    OnScreen(session, about, about_node).click(centre(extents(ok, session.atspi)))
    wait_until(lambda: session.view(program, ABOUT) is None, "the About window to close")


def stacked(session, program):
    """Titles of the program's windows, bottom to top, and the focused one's."""
    views = [v for v in session.views() if v["pid"] == program.pid]
    return [v["name"] for v in views], next((v["name"] for v in views if v["focused"]), None)


def box_in_front(session, program):
    order, focused = stacked(session, program)
    return order[-1:] == [APPLICATION] and focused == APPLICATION


def check_victory_box(t, session, program, main):
    """Won by drags; the box comes up in front, stays in front after a press on the main window, and its OK closes it."""
    node = session.view(program, MAIN)
    board = win(t, OnScreen(session, main, node), program, main)
    if board is None:
        return
    alert = program.window(APPLICATION)
    box = session.wait_view(program, APPLICATION)
    try:
        wait_until(lambda: box_in_front(session, program), "the box to come up in front, focused")
    except Failure as failure:
        t.expect(False, f"{failure}: {stacked(session, program)}")

    # A press on the main window where the box does not cover it (the box stands where the compositor put it).
    node, box = session.view(program, MAIN), session.view(program, APPLICATION)
    after = Board(program, main)
    view = OnScreen(session, main, node)
    press = next((view.point(after.centre(cell)) for cell in sorted(after.cells.values())
                  if not inside(view.point(after.centre(cell)), frame(box))), None)
    if not t.expect(press is not None, f"a tile of the main window clear of the box {frame(box)}"):
        return
    session.click(press)
    seen, deadline = [], time.monotonic() + 3
    while time.monotonic() < deadline:  # watched for a while: by its end the box must be back in front
        now = stacked(session, program)
        if not seen or seen[-1] != now:
            seen.append(now)
        time.sleep(0.05)
    print(f"after a press on the main window at {press}, the program's windows bottom to top "
          f"(and the focused one), in turn: {seen}", flush=True)
    session.screenshot("victory_box_after_press", (0, 0) + SCREEN)
    order, focused = stacked(session, program)
    in_front = order[-1:] == [APPLICATION] and focused == APPLICATION
    below = " (focused, but stacked below the main window)" if focused == APPLICATION and not in_front else ""
    t.expect(in_front, f"after a press on the main window the box stays in front and focused{below}, "
                       f"on sway {session.version}: {seen}")
    if not in_front:
        session.swaymsg(f'[title="^{APPLICATION}$"] focus')  # bring it back by hand, to go on
    t.expect(Board(program, main).cells == after.cells, "a press on the main window under the box moves nothing")

    box = session.view(program, APPLICATION)
    OnScreen(session, alert, box).click(centre(extents(button(alert, session.atspi, "OK"), session.atspi)))
    try:
        wait_until(lambda: session.view(program, APPLICATION) is None, "the box to close by its OK")
    except Failure as failure:
        t.expect(False, str(failure))
        return
    # The game goes on: a tile next to the gap moves into it.
    board = Board(program, main)
    number = board.neighbours()[0]
    t.expect(drop(session, program, main, session.view(program, MAIN), number) is not None,
             f"after the box, tile {number} moves into the gap {board.gap}")


def check_exit(t, session, program, main):
    node = session.view(program, MAIN)
    OnScreen(session, main, node).click(centre(extents(button(main, session.atspi, "Выход"), session.atspi)))
    status = program.wait_exit()
    t.expect(status == 0, f"'В ы х о д' ends the program with status 0, got {status}")
    t.expect(session.view(program, MAIN) is None, "its window is gone from sway's tree")


def play(t, session, platform, shell):
    program = session.launch(platform)
    main, node, board = check_start(t, session, program, shell)
    check_moves(t, session, program, main, node, board)
    check_rows_with_about(t, session, program, main, node)
    check_victory_box(t, session, program, main)
    check_exit(t, session, program, main)


def check_platform_choice(t, session):
    """With no QT_QPA_PLATFORM, X11 wins when both displays are there, and Wayland alone serves too.

    XDG_SESSION_TYPE says wayland, as on a Wayland desktop: Qt alone would then pick Wayland.
    """
    for unset, shell in (((), "xwayland"), (("DISPLAY",), "xdg_shell")):
        program = session.launch(None, {"XDG_SESSION_TYPE": "wayland"}, unset)
        what = "WAYLAND_DISPLAY alone" if unset else "WAYLAND_DISPLAY and DISPLAY"
        try:
            node = session.wait_view(program, MAIN)
        except Failure as failure:
            t.expect(False, f"with {what}: {failure}; output {program.stderr()[-500:]}")
            continue
        t.expect(node["shell"] == shell, f"with {what} set and no QT_QPA_PLATFORM the program runs as "
                                         f"a {shell} window, got {node['shell']}")
        program.proc.terminate()
        program.wait_exit()


def test_native(session):
    play(session, session, "wayland", "xdg_shell")


def test_xwayland(session):
    play(session, session, "xcb", "xwayland")
    check_platform_choice(session, session)


# ---- running as the compositor's user ----------------------------------------------------------------

def run_test(test, new_session, program, out_dir, deadline):
    """Runs the test in a fresh session of new_session(program, out_dir); exit status 0 when it saw no fault."""
    session = lambda: new_session(program, out_dir)
    return harness.run_in(session, test, deadline, getattr(new_session, "log_name", "sway"))


def compositor_user():
    """The unprivileged user sway runs as, made once as a system user."""
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", USER], capture_output=True, timeout=harness.TIMEOUT)
        return pwd.getpwnam(USER)  # made by us, or by a test beside us that got there first


def end_descendants():
    """Ends whatever is left below this process, each by its PID (it was adopted by us, a subreaper)."""
    for _ in range(3):
        left = [pid for pid in harness._descendants(os.getpid()) if harness._alive(pid)]
        if not left:
            break
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for pid in left:
            harness._reap(pid)
            deadline = time.monotonic() + 5
            while harness._alive(pid) and time.monotonic() < deadline:
                time.sleep(0.02)
                harness._reap(pid)


def main(test, program, out_dir, new_session, deadline=90, x11=True):
    """As root, runs the test in a child process as the compositor's user, on a copy of the program it can reach.

    new_session(program, out_dir) makes the session (a harness.Session); x11 says whether it may run an X
    server of the user's, whose socket goes to /tmp/.X11-unix.

    The child ends what it started itself; we become a subreaper first, so that whatever it leaves
    behind (or all of it, should the child itself be killed at our deadline) comes back to us.
    """
    if os.geteuid() != 0:
        return run_test(test, new_session, program, out_dir, deadline)
    user = compositor_user()
    if x11 and not os.path.isdir("/tmp/.X11-unix"):
        # XWayland's socket goes there; as the X servers make it, open to every user (a fresh machine has none).
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        os.chmod("/tmp/.X11-unix", 0o1777)
    harness._libc.prctl(harness.PR_SET_CHILD_SUBREAPER, 1)
    folder = tempfile.mkdtemp(prefix="kvadrelka-wayland-")
    try:
        os.chmod(folder, 0o755)
        copy = os.path.join(folder, os.path.basename(program))  # the same name: the box's caption comes from it
        shutil.copy(program, copy)
        shots = os.path.join(folder, "screenshots")
        os.mkdir(shots)
        os.chown(shots, user.pw_uid, user.pw_gid)
        sys.stdout.flush()
        child = os.fork()
        if child == 0:
            status = 1
            try:
                os.setgroups([])
                os.setgid(user.pw_gid)
                os.setuid(user.pw_uid)
                harness._die_with_parent()  # a change of user clears it: set it as that user
                os.chdir(folder)
                os.environ["HOME"] = folder
                status = run_test(test, new_session, copy, shots, deadline)
            except BaseException:
                traceback.print_exc()
            finally:
                sys.stdout.flush()
                sys.stderr.flush()
                os._exit(status)
        status = None
        give_up = time.monotonic() + deadline + 15
        while status is None:
            pid, raw = os.waitpid(child, os.WNOHANG)
            if pid:
                status = os.waitstatus_to_exitcode(raw)
            elif time.monotonic() > give_up:
                print(f"the test did not end {deadline + 15} s after it started; killed", flush=True)
                os.kill(child, signal.SIGKILL)
                os.waitpid(child, 0)
                status = 1
            else:
                time.sleep(0.05)
        end_descendants()
        os.makedirs(out_dir, exist_ok=True)
        for name in os.listdir(shots):
            shutil.copy(os.path.join(shots, name), out_dir)
        return 0 if status == 0 else 1
    finally:
        end_descendants()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    program_path, out_dir, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    tests = {"native": (test_native, False), "xwayland": (test_xwayland, True)}
    test, xwayland = tests[mode]
    sys.exit(main(test, program_path, os.path.join(out_dir, f"wayland_{mode}"),
                  lambda program, out: Sway(program, out, xwayland), x11=xwayland))
