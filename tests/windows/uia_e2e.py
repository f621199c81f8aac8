"""What a screen reader learns through UI Automation, end to end under Wine: the program as its installer puts it
(and as its zip holds it), driven by real X input, its tree read by the UI Automation client (uia.c) at 100 % and
150 % display scaling.

Usage: uia_e2e.py INSTALLER PROBE UIA OUT_DIR [ZIP]   (WINEPREFIX and DISPLAY set, Wine's virtual desktop configured)
Exits with 77 (a skip) where Wine has no UI Automation client.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e import (ABOUT, APPLICATION, DESKTOP_KEY, MAIN, Board, Failure, Session, check, command_box,  # noqa: E402
                 press_command, test_install, test_uninstall, wait_until)
from solver import solve  # noqa: E402

SKIP = 77
BUTTON, TEXT, WINDOW, PANE = 50000, 50020, 50032, 50033  # UI Automation's control types
# The commands by the name a screen reader says and the caption the screen shows.
COMMANDS = [("Новая игра", "Новая игра"), ("Выход", "В ы х о д"), ("О программе", "О программе")]
ABOUT_TEXTS = ['Эмулятор знаменитой игры "Квадрелька"', "Команда Квадрельки"]
TILES = [str(n) for n in range(1, 16)]
CALL = 40  # seconds any one run of the client may take; the client ends itself after 20
SLOW = 90  # a first picture, the system's message box


def wine_major():
    out = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout
    found = re.match(r"wine-(\d+)", out.strip())
    return (int(found.group(1)) if found else 0), out.strip()


class Reader:
    """The UI Automation client, each run bounded in time."""

    def __init__(self, uia):
        self.uia = uia

    def run(self, *args):
        try:
            result = subprocess.run(["wine", self.uia, *args], capture_output=True, timeout=CALL)
        except subprocess.TimeoutExpired:
            raise Failure(f"the UI Automation client did not answer `{' '.join(args)}` within {CALL} s")
        if result.returncode != 0:
            raise Failure(f"the UI Automation client failed on `{' '.join(args)}` ({result.returncode}): "
                          f"{result.stderr.decode(errors='replace').strip()}")
        return [json.loads(line) for line in result.stdout.decode().splitlines() if line.strip()]

    def windows(self):
        return self.run("tree")

    def window(self, name):
        """The tree of the program's visible window of that name, once UI Automation shows it."""
        return wait_until(lambda: next((w for w in self.windows() if w.get("window", {}).get("name") == name), None),
                          f"UI Automation to show the window \"{name}\"")


class FocusWatch:
    """The client listening to focus changes: the elements that get the focus, in order."""

    def __init__(self, uia):
        self.process = subprocess.Popen(["wine", uia, "watch"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        self.lines, self.ready = [], threading.Event()
        threading.Thread(target=self._read, daemon=True).start()
        if not self.ready.wait(CALL):
            self.stop()
            raise Failure("the UI Automation client did not start listening to focus changes")

    def _read(self):
        for line in self.process.stdout:
            line = line.decode().strip()
            if line == "ready":
                self.ready.set()
            elif line:
                self.lines.append(json.loads(line))

    def names(self):
        """The names that got the focus, a repeated event for the same element counted once."""
        names = [e["name"] for e in self.lines]
        return [n for i, n in enumerate(names) if i == 0 or n != names[i - 1]]

    def stop(self):
        try:
            self.process.stdin.close()
            self.process.wait(timeout=CALL)
        except (subprocess.TimeoutExpired, BrokenPipeError):
            self.process.kill()
            self.process.wait()


def shown(s, scale=1):
    """The main window and its board once drawn with one free cell: (window, board, free cell). The window is
    read anew each time, as Wine may still be moving its client area (its frame grows with the scale)."""
    def drawn():
        main = s.window(MAIN)
        board = main and Board(s, main, scale)
        gaps = board.gaps() if board else []
        return len(gaps) == 1 and (main, board, gaps[0])
    return wait_until(drawn, "the board drawn with one free cell", SLOW, interval=0.2)


def rect(box):
    return [float(v) for v in box]


def read_board(tree, board, main, scale):
    """Checks the main window's tree against the screen; returns the tiles' cells (number -> cell) as its
    rectangles place them, and the gap."""
    window, elements = tree["window"], tree["elements"]
    check(window["name"] == MAIN and window["type"] == WINDOW,
          f"the main window is a window named \"{MAIN}\": {window['name']!r}, type {window['type']}")
    tiles = [e for e in elements if e["type"] == BUTTON and e["name"] in TILES]
    tiles_by = {e["name"]: e["rect"] for e in tiles}
    check(sorted(e["name"] for e in tiles) == sorted(TILES), f"fifteen buttons named 1 to 15: "
          f"{[e['name'] for e in elements]}")
    boxes = {(c, r): rect(board.box((c, r))) for r in range(1, 5) for c in range(1, 5)}

    def cell(box):  # the cell the rectangle covers, to within a pixel
        return next((c for c, b in boxes.items() if all(abs(u - v) < 1 for u, v in zip(box, b))), None)
    cells = {int(e["name"]): cell(e["rect"]) for e in tiles}
    check(None not in cells.values() and len(set(cells.values())) == 15,
          f"each tile's rectangle covers a cell of the board: { {e['name']: e['rect'] for e in tiles} }")
    off = {n: (tiles_by[str(n)], boxes[c]) for n, c in cells.items() if tiles_by[str(n)] != boxes[c]}
    check(not off, "each tile's rectangle is its cell in screen pixels"
          + (f"; off (UI Automation's, the screen's): {off}" if off else ""))
    gap = board.gap()
    check(gap not in cells.values(), f"no tile's rectangle lies over the gap the screen shows at {gap}")
    for name, caption in COMMANDS:
        found = [e for e in elements if e["name"] == name and e["type"] == BUTTON]
        check(len(found) == 1 and found[0]["rect"] == rect(command_box(main, caption, scale)),
              f"the command \"{caption}\" is a button named \"{name}\" over its place on the screen: "
              f"{[e['rect'] for e in found]}")
    return cells, gap


def neighbour_of(cells, gap):
    return next(n for n, c in sorted(cells.items()) if abs(c[0] - gap[0]) + abs(c[1] - gap[1]) == 1)


def drop(s, reader, board, cells, gap):
    """Drags a neighbour into the gap; the tree then places it in its new cell. Returns the new gap."""
    number = neighbour_of(cells, gap)
    at = cells[number]
    s.drag(board.centre(at), board.centre(gap))
    wait_until(lambda: board.gaps() == [at], f"tile {number} moving into the gap")
    tree = reader.window(MAIN)
    moved = next(e for e in tree["elements"] if e["name"] == str(number))
    check(moved["rect"] == rect(board.box(gap)), f"after its drop tile {number}'s rectangle is its new cell {gap}: "
          f"{moved['rect']}")
    cells[number] = gap
    return at


def check_about(s, reader, main, caption, scale=1):
    press_command(s, main, "О программе", scale)
    s.wait_window(ABOUT, "the About window")
    tree = reader.window(ABOUT)
    window, elements = tree["window"], tree["elements"]
    texts = [e["name"] for e in elements if e["type"] == TEXT]
    buttons = [e["name"] for e in elements if e["type"] == BUTTON]
    check(window["type"] == WINDOW and texts == ABOUT_TEXTS and buttons == [caption],
          f"the About window \"{window['name']}\" holds its two texts {texts} and one button {buttons}")
    s.key("Return")
    wait_until(lambda: not s.window(ABOUT), "the About window to close on Enter")


def check_focus(s, uia, reader):
    tree = reader.window(MAIN)
    focused = [e["name"] for e in tree["elements"] if e["focused"]]
    check(focused == ["1"], f"tile 1 has the focus first: {focused}")
    watch = FocusWatch(uia)
    expected = TILES[1:] + [name for name, _ in COMMANDS] + ["1"]
    try:
        for k in range(len(expected)):
            s.key("Tab")
            wait_until(lambda: len(watch.names()) > k, f"a focus change on Tab {k + 1} (before it: {watch.names()})")
    finally:
        watch.stop()
    check(watch.names() == expected,
          f"Tab takes the focus through the tiles and the three commands, by the focus-changed event: {watch.names()}")


def check_box(s, reader):
    box = wait_until(s.box, "the victory box", SLOW)
    tree = wait_until(lambda: next((w for w in reader.windows() if w["hwnd"] == box["hwnd"]), None),
                      "UI Automation to show the box")
    window = tree["window"]
    check(window["name"] == APPLICATION and window["type"] == WINDOW,
          f"the box is a window named \"{APPLICATION}\": {window['name']!r}, type {window['type']}")
    # Wine's tree of a system dialog stops at the window: its controls are read as the child windows they are,
    # which Wine 10 presents as panes whatever their class (Windows as a text and a button).
    elements = tree["elements"] or tree["child_windows"]
    expected = {"OK": BUTTON, "Победа": TEXT}
    named = [(e["name"], e["type"]) for e in elements if e["name"]]
    check(sorted(n for n, _ in named) == sorted(expected)
          and all(t == expected[n] or (t == PANE and not tree["elements"]) for n, t in named),
          f"the box holds the text \"Победа\" and one button OK: {named}"
          + ("" if tree["elements"] else " (its child windows)"))
    focused = [e["name"] for e in elements if e["focused"]]
    check(focused == ["OK"], f"the box's OK has the focus: {focused}")
    s.key("Return")
    wait_until(lambda: s.box() is None, "the box to close on Enter")


def test_game(s, uia, reader):
    """At 100 %: the tree, the focus, a drop, the About window twice, a win and the box."""
    s.launch()
    main, board, _ = shown(s)
    cells, gap = read_board(reader.window(MAIN), board, main, 1)
    check_focus(s, uia, reader)
    gap = drop(s, reader, board, cells, gap)
    check_about(s, reader, main, "Хорошо")
    check_about(s, reader, main, "Здорово")
    moves = solve(cells, gap)
    for index, number in enumerate(moves):
        at = cells[number]
        s.drag(board.centre(at), board.centre(gap))
        last = index == len(moves) - 1
        wait_until(lambda: board.gaps() == [at] or (last and s.box()), f"tile {number} moving into the gap",
                   SLOW if last else 30)
        cells[number], gap = gap, at
    print(f"  a win by {len(moves) + 1} drags", flush=True)
    check_box(s, reader)
    press_command(s, main, "В ы х о д")
    check(s.wait_exit() == 0, "the exit command ends the program")


def test_scaled(s, reader, scale):
    dpi = round(96 * scale)
    s.wine("reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
    try:
        s.launch()
        main, board, _ = shown(s, scale)
        cells, gap = read_board(reader.window(MAIN), board, main, scale)
        drop(s, reader, board, cells, gap)
        check_about(s, reader, main, "Хорошо", scale)
        press_command(s, main, "В ы х о д", scale)
        check(s.wait_exit() == 0, "the exit command ends the program")
    finally:
        s.wine("reg", "delete", DESKTOP_KEY, "/v", "LogPixels", "/f")


def test_zip(s, reader, archive):
    """The program from its zip, unpacked into a folder of its own: the same tree."""
    folder = tempfile.mkdtemp(dir=os.path.join(os.environ["WINEPREFIX"], "drive_c"))
    with zipfile.ZipFile(archive) as z:
        z.extractall(folder)
    program = next(os.path.join(d, "kvadrelka.exe") for d, _, files in os.walk(folder) if "kvadrelka.exe" in files)
    env = {k: v for k, v in os.environ.items() if k not in ("WINEPATH", "QT_PLUGIN_PATH")}
    s.program = subprocess.Popen(["wine", program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    main, board, _ = shown(s)
    read_board(reader.window(MAIN), board, main, 1)
    press_command(s, main, "В ы х о д")
    check(s.wait_exit() == 0, "the program from the zip ends by its exit command")


def main():
    installer, probe, uia, out_dir = sys.argv[1:5]
    archive = sys.argv[5] if len(sys.argv) > 5 else None
    os.makedirs(out_dir, exist_ok=True)
    major, version = wine_major()
    if major < 10:
        # Wine 8 has no client side of UI Automation: CUIAutomation is not registered and uiautomationcore's
        # DllGetClassObject is a stub. Its answer is shown, bounded in time, as the reason.
        try:
            answer = subprocess.run(["wine", uia, "focus"], capture_output=True, timeout=CALL).stderr.decode().strip()
        except subprocess.TimeoutExpired:
            answer = f"no answer within {CALL} s"
        print(f"SKIP: {version} offers no UI Automation client: its uiautomationcore registers no CUIAutomation "
              f"class (REGDB_E_CLASSNOTREG) and stubs DllGetClassObject (the client: {answer}); "
              f"the check runs under Wine 10 (script/test-windows-wine10)", flush=True)
        return SKIP
    s, reader = Session(probe, out_dir), Reader(uia)
    started = time.monotonic()
    try:
        print(f"{version}: install", flush=True)
        install_dir, shortcut = test_install(s, installer)
        print("the game at 100 %", flush=True)
        test_game(s, uia, reader)
        if archive:
            print("the program from the zip", flush=True)
            test_zip(s, reader, archive)
        print("the game at 150 %", flush=True)
        test_scaled(s, reader, 1.5)
        print("uninstall", flush=True)
        test_uninstall(s, install_dir, shortcut)
    except Exception:
        traceback.print_exc()
        try:
            print("screenshot:", s.screenshot("uia-failure"))
        except Exception:
            pass
        s.kill()
        return 1
    print(f"UI Automation end-to-end: passed in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
