"""End to end under sway, headless: the program on native Wayland and on X11 through XWayland, real pointer input."""
import json
import os
import subprocess
import sys
import time

import as_user
import cases
import harness
from accessibility import win
from compositor import (CompositorSession, OnScreen, Shifted, check_moves_on_screen, content, drop, screen_board,
                        tile_clear_of)
from harness import SCREEN, Board, Failure, Image, overlap, press_button, wait_ready, wait_until
from virtual_pointer import VirtualPointer

MAIN, ABOUT, APPLICATION = "Квадрелька", "О программе", "kvadrelka"
ABOUT_PARKED = (700, 60)  # where the About window is moved, clear of the main window
REFUSAL_WAIT = 4.0  # seconds a drop is given to show before it counts as refused


class Sway(CompositorSession):
    """sway on one headless output (XWayland too, if asked), a session bus, and the programs started in them.

    Every process runs as the user this process is; the screen is read with grim and sway's tree,
    the widgets through AT-SPI, and the pointer is a virtual one on sway's seat.
    """

    def __init__(self, program, out_dir, xwayland, scale=1):
        super().__init__(program, out_dir)
        self.xwayland = xwayland
        self.scale = scale  # the output's: its layout stays SCREEN in logical pixels, its pixels are scale times as many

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
                raise Failure(f"sway exited with {sway.returncode}: {self.log_text('sway')[-2000:]}")
            sockets = [n for n in os.listdir(runtime) if n.startswith("wayland-") and not n.endswith(".lock")]
            if not (sockets and os.path.exists(self.ipc)
                    and harness.run("swaymsg", "-s", self.ipc, "-t", "get_outputs", check=False)):
                return None
            if self.xwayland and not (os.path.exists(display_file) and open(display_file).read()):
                return None
            return sockets[0]
        self.env["WAYLAND_DISPLAY"] = wait_ready(ready, "sway to listen")
        if self.xwayland:
            with open(display_file) as f:
                self.env["DISPLAY"] = f.read()
        os.environ.update(self.env)  # grim and swaymsg talk to this compositor
        self.version = json.loads(self.swaymsg("-t", "get_version"))["human_readable"]

        self.device = VirtualPointer(os.path.join(runtime, self.env["WAYLAND_DISPLAY"]), SCREEN)
        self.device.move(SCREEN[0] - 1, SCREEN[1] - 1)  # out of every window's way

        self._start_bus()
        self._load_atspi()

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

    # ---- the screen ------------------------------------------------------------------------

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


def frame(node):
    """The window with sway's border and title bar: x, y, width, height."""
    rect, title = node["rect"], node["deco_rect"]["height"]
    return (rect["x"], rect["y"] - title, rect["width"], rect["height"] + title)


# ---- the cases ---------------------------------------------------------------------------------------

def check_start(t, session, program, shell):
    """The main window maps, on the platform asked for, with fifteen tiles and a gap on the board."""
    main = program.window(MAIN)
    node = session.wait_view(program, MAIN)
    t.expect(node["shell"] == shell, f"the main window is a {shell} window to sway, got {node['shell']}")
    t.expect(content(node)[2:] == (216, 283), f"the main window's surface is 216x283, got {content(node)}")
    board = Board(program, main)
    cases.check_dealt(t, board, "at the start")
    bare, drawn = screen_board(session, node)
    t.expect(bare == [board.gap] and len(drawn) == 15,
             f"the screen shows the gap {board.gap} bare and fifteen tiles drawn, got bare {bare}")
    session.screenshot("start", frame(node))
    return main, node, board


def open_about(t, session, program, main, node):
    """Opens the About window and moves it clear of the main window; gives its accessible and sway node."""
    press_button(OnScreen(session, main, node), main, ABOUT)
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
            session.device.move(SCREEN[0] - 1, SCREEN[1] - 1)  # the pointer, drawn on the screen, off the board
        t.expect(moved is not None, f"with the About window open, tile {number} at {source} dropped into the gap "
                                    f"{board.gap} (row {row}) moves there: board {Board(program, main)}, "
                                    f"bare on the screen {screen_board(session, node)[0]}")
    print("drops into the gap with the About window open, by row: "
          + ", ".join(f"row {row}: {sum(r)}/{len(r)} moved" for row, r in drops.items()), flush=True)
    t.expect(all(drops.values()), f"a drop was tried in every row: {drops}")

    # Its one button closes it; the first showing reads "Хорошо".
    press_button(OnScreen(session, about, about_node), about, "Хорошо")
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
    press = tile_clear_of(view, after, frame(box))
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
    press_button(OnScreen(session, alert, box), alert, "OK")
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


def check_exit_gone(t, session, program, main):
    """'В ы х о д' ends the program, and sway no longer shows its window."""
    cases.check_exit(t, OnScreen(session, main, session.view(program, MAIN)), program, main)
    t.expect(session.view(program, MAIN) is None, "its window is gone from sway's tree")


def play(t, session, platform, shell):
    program = session.launch(platform)
    main, node, board = check_start(t, session, program, shell)
    check_moves_on_screen(t, session, program, main, node, board)
    check_rows_with_about(t, session, program, main, node)
    check_victory_box(t, session, program, main)
    check_exit_gone(t, session, program, main)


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


if __name__ == "__main__":
    program_path, out_dir, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    tests = {"native": (test_native, False), "xwayland": (test_xwayland, True)}
    test, xwayland = tests[mode]
    sys.exit(as_user.main(test, program_path, os.path.join(out_dir, f"wayland_{mode}"),
                          lambda program, out: Sway(program, out, xwayland), "sway", x11=xwayland))
