"""End to end under Wine: the program as its installer puts it, driven by real X input, read back by
the Win32 probe (what Windows knows of the windows) and by the screen's pixels.

Usage: e2e.py INSTALLER PROBE OUT_DIR   (WINEPREFIX and DISPLAY set, Wine's virtual desktop configured)
"""
import json
import os
import re
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from solver import solve, solvable  # noqa: E402

MAIN, ABOUT, APPLICATION = "Квадрелька", "О программе", "kvadrelka"
INSTALL_DIR = r"C:\Program Files\Kvadrelka"
PROGRAM = INSTALL_DIR + r"\kvadrelka.exe"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kvadrelka"
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
SHORTCUT = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Квадрелька\Квадрелька.lnk"
# How long a read waits for what it reads. A window's first picture and the system's message box take longest:
# before either, Wine and Qt read the system's fonts, which takes seconds where it has thousands of them, more on
# a busy machine; every other answer to input comes within TIMEOUT.
TIMEOUT = 30.0
FIRST_PAINT = 90.0
CELL = 50
PANEL = (8, 8)  # the board panel in the main window's client area
COMMANDS = {"Новая игра": (8, 216, 97, 25), "В ы х о д": (8, 248, 201, 25), "О программе": (112, 216, 97, 25)}


def scaled(length, scale):
    """A length of the layout in the screen's pixels at a display scale, rounded as Qt rounds it."""
    return int(length * scale + 0.5)


class Failure(Exception):
    pass


def wine_major():
    """The version of Wine the tests run under, as its major number."""
    out = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout
    return int(re.match(r"wine-(\d+)", out).group(1))


def wait_until(condition, what, timeout=TIMEOUT, interval=0.05, seen=None):
    """The condition's first true result, read again and again until the time is up; then a failure that says
    what it waited for and, where `seen` tells it, what it saw last."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}" + (f"; {seen()}" if seen else ""))
        time.sleep(interval)


def settled(look, what, timeout=TIMEOUT, span=0.0, accept=None):
    """A look that two reads in a row agree on (and all reads over at least `span` seconds): the window has
    finished painting it. With `accept`, only a look it accepts will do."""
    look_now, since = None, None

    def same():
        nonlocal look_now, since
        current, now = look(), time.monotonic()
        if since is None or current != look_now:
            look_now, since = current, now
            return False
        return now - since >= span and (accept is None or accept(current))

    def seen():
        text = repr(look_now)
        return (f"it last read {text}" if len(text) <= 200 else
                f"its last read had stayed the same for {time.monotonic() - since:.1f} s")
    wait_until(same, f"{what} to settle", timeout, interval=0.2, seen=seen)
    return look_now


def check(condition, what):
    if not condition:
        raise Failure(what)
    print(f"  ok: {what}", flush=True)


class Screen:
    """One screenshot of the X screen that Wine's desktop fills."""

    def __init__(self):
        data = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "rgb:-"],
                              capture_output=True, check=True).stdout
        self.width, self.height = 1024, 768
        if len(data) != self.width * self.height * 3:
            raise Failure(f"a screenshot of {len(data)} bytes")
        self.data = data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def crop(self, box):
        x, y, w, h = box
        return bytes(b"".join(self.data[((y + j) * self.width + x) * 3:((y + j) * self.width + x + w) * 3]
                              for j in range(h)))

    def ink(self, box):
        """The width and height of what is drawn dark in the box (text on a light ground)."""
        x, y, w, h = box
        dark = [(i, j) for j in range(h) for i in range(w) if sum(self.pixel(x + i, y + j)) < 3 * 128]
        if not dark:
            return (0, 0)
        return (max(i for i, _ in dark) - min(i for i, _ in dark) + 1, max(j for _, j in dark) - min(j for _, j in dark) + 1)

    def busy(self, box):
        """How many pixels of the box differ from its commonest colour."""
        x, y, w, h = box
        counts = {}
        for j in range(h):
            for i in range(w):
                p = self.pixel(x + i, y + j)
                counts[p] = counts.get(p, 0) + 1
        return w * h - max(counts.values())


class Session:
    def __init__(self, probe, out_dir):
        self.probe, self.out_dir = probe, out_dir
        self.program = None

    # ---- Wine and the probe ----
    def wine(self, *args, timeout=120):
        return subprocess.run(["wine", *args], capture_output=True, timeout=timeout)

    def windows(self):
        out = subprocess.run(["wine", self.probe], capture_output=True, check=True, timeout=30).stdout
        lines = [json.loads(line) for line in out.decode().splitlines() if line.strip()]
        return [w for w in lines if "hwnd" in w], lines[-1]

    def window(self, title, visible=True):
        found = [w for w in self.windows()[0] if w["title"] == title and w["visible"] == visible]
        return found[0] if found else None

    def wait_window(self, title, what):
        return wait_until(lambda: self.window(title), what)

    def stacking(self):
        """The program's visible windows by title, the frontmost first (Windows lists windows in Z order)."""
        return [w["title"] for w in self.windows()[0] if w["visible"] and w["rect"][2] > 0]

    def taskbar_entries(self):
        """The buttons of Wine's taskbar after its Start button: one per program window the taskbar lists."""
        out = subprocess.run(["wine", self.probe, "explorer.exe"], capture_output=True, check=True, timeout=30).stdout
        trays = [json.loads(line) for line in out.decode().splitlines() if '"Shell_TrayWnd"' in line]
        buttons = [c for tray in trays for c in tray["children"] if c["class"] == "Button" and c["visible"]]
        return sorted(buttons, key=lambda c: c["rect"][0])[1:]

    def other_program_box(self):
        """The dialog of another program (the probe's), open over everything."""
        out = subprocess.run(["wine", self.probe, "probe.exe"], capture_output=True, check=True, timeout=30).stdout
        found = [json.loads(line) for line in out.decode().splitlines() if '"#32770"' in line]
        return next((w for w in found if w["visible"]), None)

    def box(self):
        """The system's message box, open over the program."""
        found = [w for w in self.windows()[0] if w["class"] == "#32770" and w["visible"]]
        return found[0] if found else None

    # ---- the program ----
    def launch(self):
        """Starts the installed program as a user would, with nothing of the build on its path, and
        returns its main window once Windows shows it; self.started_in is the time that took."""
        env = {k: v for k, v in os.environ.items() if k not in ("WINEPATH", "QT_PLUGIN_PATH")}
        self.xdotool("mousemove", 5, 5)  # off the windows: no tile lit up under the pointer
        waiter = subprocess.Popen(["wine", self.probe, "--wait", MAIN], stdout=subprocess.PIPE)
        if waiter.stdout.readline().strip() != b"ready":
            raise Failure("the probe did not start")
        started = time.monotonic()
        self.program = subprocess.Popen(["wine", PROGRAM], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            waiter.wait(timeout=30)
        except subprocess.TimeoutExpired:
            waiter.kill()
        self.started_in = time.monotonic() - started
        return wait_until(lambda: self.window(MAIN), "the main window to be shown", FIRST_PAINT)

    def wait_exit(self):
        try:
            status = self.program.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end")
        self.program = None
        return status

    def kill(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        self.program = None

    # ---- input ----
    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], check=True)

    def click(self, point):
        self.xdotool("mousemove", *point, "click", 1)

    def drag(self, start, end, steps=6):
        self.xdotool("mousemove", *start, "mousedown", 1)
        for k in range(1, steps + 1):
            time.sleep(0.02)
            self.xdotool("mousemove", start[0] + (end[0] - start[0]) * k // steps,
                         start[1] + (end[1] - start[1]) * k // steps)
        time.sleep(0.05)
        self.xdotool("mouseup", 1)

    def key(self, *keys):
        self.xdotool("key", "--delay", 30, *keys)

    def screenshot(self, name):
        path = os.path.join(self.out_dir, f"{name}.png")
        subprocess.run(["import", "-silent", "-window", "root", path], check=True)
        return path


class Board:
    """The board as the screen shows it: the gap found by its bare panel, the tiles' numbers by Tab."""

    def __init__(self, session, main, scale=1):
        self.session, self.scale = session, scale
        self.origin = (main["client"][0] + scaled(PANEL[0], scale), main["client"][1] + scaled(PANEL[1], scale))
        self.client = tuple(main["client"])

    def box(self, cell):
        c, r = cell
        x, y = scaled(CELL * (c - 1), self.scale), scaled(CELL * (r - 1), self.scale)
        w, h = scaled(CELL * c, self.scale) - x, scaled(CELL * r, self.scale) - y
        return (self.origin[0] + x, self.origin[1] + y, w, h)

    def centre(self, cell):
        x, y, w, h = self.box(cell)
        return (x + w // 2, y + h // 2)

    def inner(self, cell):
        x, y, w, h = self.box(cell)
        m = scaled(4, self.scale)
        return (x + m, y + m, w - 2 * m, h - 2 * m)

    def gaps(self, screen=None):
        """The cells that show bare panel: no frame, no number."""
        screen = screen or Screen()
        cells = [(c, r) for r in range(1, 5) for c in range(1, 5)]
        return [cell for cell in cells if screen.busy(self.inner(cell)) == 0]

    def gap(self):
        gaps = self.gaps()
        if len(gaps) != 1:
            raise Failure(f"the board shows {len(gaps)} free cells: {gaps}")
        return gaps[0]

    def drawn(self, timeout=FIRST_PAINT):
        """Waits for the window's picture: Windows reports the window shown before the program has drawn it,
        and until then the screen shows there what was behind it (the bare desktop: every cell free). Drawn is
        the board with one free cell, the window's client area the same in two screenshots in a row.
        Returns the free cell."""
        shots = []

        def one_gap():
            shots[:] = shots[-1:] + [Screen()]
            gaps = self.gaps(shots[-1])
            return (len(shots) == 2 and shots[0].crop(self.client) == shots[1].crop(self.client)
                    and len(gaps) == 1 and gaps[0])
        return wait_until(one_gap, "the main window to draw its board with one free cell", timeout, interval=0.2,
                          seen=lambda: f"the board showed {len(self.gaps(shots[-1]))} free cells")

    def repainted(self, changed):
        """The first screenshot after `changed` in which the client area is as in the one before: the window
        has finished the repaint that `changed` showed begun."""
        shots = [changed]

        def still():
            shots[:] = shots[-1:] + [Screen()]
            return shots[0].crop(self.client) == shots[1].crop(self.client) and shots[1]
        return wait_until(still, "the main window to finish repainting")

    def cell_images(self, screen=None):
        screen = screen or Screen()
        return {(c, r): screen.crop(self.box((c, r))) for r in range(1, 5) for c in range(1, 5)}

    def image(self):
        screen = Screen()
        x, y = self.origin
        return screen.crop((x, y, 4 * CELL, 4 * CELL))

    def read(self):
        """number -> cell. Tab walks the focus through tiles 1 to 15 in order, then the three commands;
        each tile shows its focus frame in turn, so the cell that differs from the unfocused board is the
        tile's. The walk ends where it began."""
        cells = [(c, r) for r in range(1, 5) for c in range(1, 5)]
        shots = []
        # Each Tab moves the focus frame somewhere in the window: the shot is taken once the window shows
        # the move and has finished repainting, however long a busy machine takes to deliver the key and the
        # repaint.
        last = Screen()
        for _ in range(18):
            before = last.crop(self.client)
            self.session.key("Tab")
            moved = wait_until(lambda: (shot := Screen()).crop(self.client) != before and shot,
                               "the focus to move on Tab")
            last = self.repainted(moved)
            shots.append(last)
        # The commands come after tile 15: three shots in which no cell wears a focus frame.
        images = [self.cell_images(shot) for shot in shots]
        plain = {}
        for cell in cells:
            # The cell's look without focus: the commonest of its eighteen looks.
            looks = [im[cell] for im in images]
            plain[cell] = max(set(looks), key=looks.count)
        focused = []
        for im in images:
            differ = [cell for cell in cells if im[cell] != plain[cell]]
            focused.append(differ[0] if len(differ) == 1 else None)
        # Eighteen stops: fifteen tiles in a row and three commands. Rotate to the first tile after the commands.
        run = [i for i in range(18) if focused[i] is None and focused[(i + 1) % 18] is not None]
        if len(run) != 1 or focused.count(None) != 3:
            raise Failure(f"the Tab walk did not show fifteen tiles and three commands: {focused}")
        first = (run[0] + 1) % 18
        order = [focused[(first + k) % 18] for k in range(15)]
        return {number: cell for number, cell in enumerate(order, start=1)}


# ---- the cases --------------------------------------------------------------------------------------

def test_install(s, installer):
    try:
        result = s.wine(installer, "/S", timeout=60)
    except subprocess.TimeoutExpired:
        # Seen once in a new prefix, whose services were still starting: the silent installer never ended.
        print("  the installer hung; once more", flush=True)
        result = s.wine(installer, "/S", timeout=120)
    check(result.returncode == 0, f"the installer ends with status 0 (got {result.returncode})")
    program = subprocess.run(["winepath", "-u", PROGRAM], capture_output=True, text=True).stdout.strip()
    install_dir = os.path.dirname(program)
    files = sorted(os.path.relpath(os.path.join(d, f), install_dir) for d, _, fs in os.walk(install_dir) for f in fs)
    check(os.path.isfile(program), f"the program is installed in Program Files: {files}")
    query = s.wine("reg", "query", UNINSTALL_KEY)
    check(query.returncode == 0 and b"Uninstall.exe" in query.stdout,
          "an entry among the installed programs names the uninstaller")
    shortcut = subprocess.run(["winepath", "-u", SHORTCUT], capture_output=True, text=True).stdout.strip()
    check(os.path.isfile(shortcut), "a Start-menu shortcut")
    return install_dir, shortcut


def test_play(s):
    main = s.launch()
    s.first_start = s.started_in
    check(main["client"][2:] == [216, 283], f"the main window's client area is 216 x 283: {main['client']}")
    board = Board(s, main)
    shown = time.monotonic()
    gap = board.drawn()
    print(f"  the board drawn {time.monotonic() - shown:.1f} s after Windows reported the window shown", flush=True)
    s.screenshot("windows-start")
    s.caption_ink = caption_ink(main)
    print(f"  the gap stands at {gap}", flush=True)

    cells = board.read()
    check(sorted(cells.values()) == sorted(set(cells.values())) and gap not in cells.values(),
          f"fifteen tiles on fifteen cells around the gap: {cells}")
    check(solvable(cells, gap), "the deal can be solved")

    # A tile far from the gap stays (the press moves the focus frame to it from tile 1, where the Tab walk
    # left it; nothing else changes); a neighbour moves into it.
    before = board.cell_images()
    far = max(cells, key=lambda n: abs(cells[n][0] - gap[0]) + abs(cells[n][1] - gap[1]))
    s.drag(board.centre(cells[far]), board.centre(gap))
    if far != 1:
        wait_until(lambda: board.cell_images()[cells[far]] != before[cells[far]],
                   f"the focus frame to come onto tile {far} on its press")
    after = settled(board.cell_images, "the board after the drag", span=1.0)
    changed = {cell for cell in before if before[cell] != after[cell]}
    check(board.gap() == gap and changed <= {cells[far], cells[1]},
          f"tile {far}, far from the gap, stays where it is (cells changed: {sorted(changed)})")
    neighbour = next(n for n, c in cells.items() if abs(c[0] - gap[0]) + abs(c[1] - gap[1]) == 1)
    s.drag(board.centre(cells[neighbour]), board.centre(gap))
    wait_until(lambda: board.gaps() == [cells[neighbour]], f"tile {neighbour} moving into the gap")
    cells[neighbour], gap = gap, cells[neighbour]
    check(True, f"tile {neighbour} moved into the gap, which took its cell {gap}")
    test_lost_mouse(s, board, cells, gap)

    # The About window beside the game: one taskbar entry for the program all the same, the two windows
    # siblings that a press brings to the front in turn, and the About window where the user moves it.
    about = show_about(s, main)
    check(len(s.taskbar_entries()) == 1, f"one taskbar entry with both windows open: {s.taskbar_entries()}")
    check(s.stacking()[:2] == [ABOUT, MAIN], f"the About window shows in front: {s.stacking()}")
    s.click((main["rect"][0] + 60, main["rect"][1] + 8))
    wait_until(lambda: s.stacking()[:2] == [MAIN, ABOUT], "a press on the main window's title to bring it in front")
    ax, ay = about["rect"][:2]
    grip = (ax + 170, ay + 8)  # on its title, right of the main window that now covers its left part
    s.drag(grip, (grip[0] + 700 - ax, grip[1] + 40 - ay), steps=10)
    about = wait_until(lambda: (w := s.window(ABOUT)) and w["rect"][:2] == [700, 40] and w,
                       "the About window to move to (700, 40) by its title")
    check(s.stacking()[:2] == [ABOUT, MAIN], f"moving the About window brought it in front: {s.stacking()}")
    s.moved_about = about["rect"]
    test_taskbar_minimise(s)

    # The rest of the game, to "Победа", with the About window open.
    moves = solve(cells, gap)
    for index, number in enumerate(moves):
        at = cells[number]
        s.drag(board.centre(at), board.centre(gap))
        last = index == len(moves) - 1  # the box that it brings may cover the board
        # The last drop brings the program's first message box, which may keep the board from repainting
        # until it shows: both wait as long as a first picture.
        wait_until(lambda: board.gaps() == [at] or (last and s.box()), f"tile {number} moving into the gap",
                   FIRST_PAINT if last else TIMEOUT)
        cells[number], gap = gap, at
        if index == 0 and not last:
            check(s.box() is None, "no box after a move that leaves the board unsolved")
    box = wait_until(s.box, "the victory box", FIRST_PAINT)
    texts = sorted(child["text"] for child in box["children"] if child["visible"] and child["text"])
    check(box["title"] == APPLICATION and texts == ["OK", "Победа"],
          f"{len(moves) + 1} drags solved the board and the box \"{box['title']}\" says {texts}")
    s.screenshot("windows-victory")
    x, y, w, h = box["rect"]
    centre = (x + w / 2, y + h / 2)
    # The work area: the screen above Wine's taskbar; from Wine 10 on, its shell desktop's taskbar no longer
    # takes its strip off the work area, which is then the whole screen.
    work_area = (1024 / 2, (768 - (20 if wine_major() < 10 else 0)) / 2)
    check(abs(centre[0] - work_area[0]) <= 2 and abs(centre[1] - work_area[1]) <= 2,
          f"the box is centred on the screen above the taskbar: its centre {centre}, the area's {work_area}")
    check(len(s.taskbar_entries()) == 1, "the box adds no taskbar entry")
    check(not s.window(MAIN)["enabled"] and not s.window(ABOUT)["enabled"],
          "the main window and the About window are disabled while the box is open")
    main = s.window(MAIN)
    check(box["owner"] == main["hwnd"], "the box is owned by the main window")
    s.click((main["rect"][0] + 40, main["rect"][1] + 60))  # on the board's first tile, clear of the box
    stacking = settled(s.stacking, "the windows' order after a press on the main window", span=1.0)
    check(stacking.index(box["title"]) < stacking.index(MAIN) and s.box() is not None,
          f"after a press on the main window the box stays in front of it: {stacking}")
    s.key("Return")
    wait_until(lambda: s.box() is None, "the box to close on Enter")
    check(s.window(MAIN)["enabled"] and s.window(ABOUT)["enabled"], "both windows are enabled again")
    about = s.window(ABOUT)
    s.click((about["client"][0] + 8 + 100, about["client"][1] + 32 + 12))  # its button closes it
    wait_until(lambda: not s.window(ABOUT), "the About window to close by its button")

    # "Новая игра" deals anew: another board, one gap.
    solved = board.image()
    press_command(s, main, "Новая игра")
    wait_until(lambda: board.image() != solved, "a new deal")
    gaps = settled(board.gaps, "the new deal")
    check(len(gaps) == 1, f"\"Новая игра\" dealt a new board with one gap: {gaps}")
    return main


def taskbar_menu(s, key):
    """Opens the menu of the program's taskbar entry with a right click and picks an item by its key."""
    entry = wait_until(s.taskbar_entries, "the program's taskbar entry")[0]["rect"]
    s.xdotool("mousemove", entry[0] + entry[2] // 2, entry[1] + entry[3] // 2, "click", 3)
    wait_until(lambda: any(w["class"] == "#32768" and w["visible"] for w in s.windows()[0]), "the entry's menu")
    s.key(key)


def test_taskbar_minimise(s):
    """Minimised from its taskbar entry, the program hides both windows; a click on the entry brings both
    back as they were, the About window in front and active."""
    about = s.window(ABOUT)["hwnd"]
    taskbar_menu(s, "n")  # Minimize
    wait_until(lambda: not s.window(MAIN) and not s.window(ABOUT), "both windows to hide")
    check(len(s.taskbar_entries()) == 1, "minimised from the taskbar entry, both windows hide and the entry stays")
    entry = s.taskbar_entries()[0]["rect"]
    s.click((entry[0] + entry[2] // 2, entry[1] + entry[3] // 2))
    wait_until(lambda: s.window(MAIN) and s.window(ABOUT), "both windows to come back")
    wait_until(lambda: s.windows()[1]["foreground"] == about, "the About window to be active again")
    check(s.stacking()[:2] == [ABOUT, MAIN],
          f"a click on the entry brings both windows back, the About window in front and active: {s.stacking()}")


def test_taskbar_close(s):
    s.launch()
    taskbar_menu(s, "c")  # Close
    status = s.wait_exit()
    check(status == 0, f"the taskbar entry's Close ends the program with status 0 (got {status})")


def test_lost_mouse(s, board, cells, gap):
    """A dialog of another program that takes the foreground in the middle of a drag cancels it: the
    release over the gap that follows, which would drop were the drag still on, moves nothing."""
    number = next(n for n, c in cells.items() if abs(c[0] - gap[0]) + abs(c[1] - gap[1]) == 1)
    start, end = board.centre(cells[number]), board.centre(gap)
    s.xdotool("mousemove", *start, "mousedown", 1)
    for k in range(1, 5):
        time.sleep(0.02)
        s.xdotool("mousemove", start[0] + (end[0] - start[0]) * k // 4, start[1] + (end[1] - start[1]) * k // 4)
    dialog = subprocess.Popen(["wine", s.probe, "--box"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        box = wait_until(s.other_program_box, "another program's dialog")
        check(box["rect"][0] + box["rect"][2] < board.origin[0], f"the dialog stands clear of the board: {box['rect']}")
        s.xdotool("mousemove", end[0] + 2, end[1] + 2)
        s.xdotool("mouseup", 1)
        time.sleep(0.3)
        s.key("Return")
        dialog.wait(timeout=TIMEOUT)
    finally:
        if dialog.poll() is None:
            dialog.kill()
    check(settled(board.gaps, "the board", span=1.0) == [gap],
          f"a dialog of another program cancelled the drag of tile {number}: the release over the gap moved nothing")


def command_box(main, caption, scale=1):
    x, y, w, h = (scaled(v, scale) for v in COMMANDS[caption])
    return (main["client"][0] + x, main["client"][1] + y, w, h)


def press_command(s, main, caption, scale=1):
    x, y, w, h = command_box(main, caption, scale)
    s.click((x + w // 2, y + h // 2))


def caption_ink(main, scale=1):
    """The size of the exit command's caption as drawn, inside the button's border."""
    x, y, w, h = command_box(main, "В ы х о д", scale)
    m = scaled(4, scale)
    return settled(lambda: Screen().ink((x + m, y + m, w - 2 * m, h - 2 * m)), "the exit command's caption",
                   accept=lambda ink: ink != (0, 0))


def show_about(s, main):
    press_command(s, main, "О программе")
    return s.wait_window(ABOUT, "the About window")


def about_drawn(about, before, scale=1):
    """Waits for the About window's first picture: its client area unlike what the screen showed there before
    the window opened, its button's caption inked, the same in two screenshots in a row."""
    cx, cy, cw, ch = about["client"]
    caption = (cx + scaled(38, scale), cy + scaled(39, scale), scaled(140, scale), scaled(11, scale))
    was = before.crop((cx, cy, cw, ch))

    def look():
        screen = Screen()
        return screen.crop((cx, cy, cw, ch)), screen.busy(caption) > 0
    settled(look, "the About window's picture", FIRST_PAINT, accept=lambda seen: seen[0] != was and seen[1])


def test_about(s, main):
    looks = []
    for showing in range(4):
        before = Screen()
        about = show_about(s, main)
        check(about["rect"] == s.moved_about, f"the About window comes back where it was moved: {about['rect']}")
        about_drawn(about, before)
        cx, cy = about["client"][:2]
        # The caption's middle, inside the focus frame that the button wears only when its window is active.
        looks.append(settled(lambda: Screen().crop((cx + 38, cy + 39, 140, 11)), "the About window's button"))
        if showing == 0:
            check(about["client"][2:] == [218, 62], f"the About window's client area is 218 x 62: {about['client']}")
            s.screenshot("windows-about")
        s.key("Return")
        wait_until(lambda: not s.window(ABOUT), "the About window to close on Enter")
    check(len({looks[0], looks[1], looks[2]}) == 3 and looks[3] == looks[0],
          "the button's caption changes over three showings and the fourth repeats the first")


def test_exit(s, main, scale=1):
    press_command(s, main, "В ы х о д", scale)
    status = s.wait_exit()
    check(status == 0, f"\"В ы х о д\" ends the program with status 0 (got {status})")


def test_scaling(s):
    """At 125 % and 150 % (Windows' pixels per inch for the session) both windows grow by the scale as a
    whole, each where it was designed in the screen's pixels, and the game plays at the new size."""
    try:
        for dpi in (120, 144):
            scale = dpi / 96
            s.wine("reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
            main = s.launch()
            board = Board(s, main, scale)
            gap = board.drawn()
            size = [scaled(216, scale), scaled(283, scale)]
            check(main["rect"][:2] == [319, 194] and main["client"][2:] == size,
                  f"at {dpi} pixels per inch the main window stands at (319, 194) with a client area of "
                  f"{size[0]} x {size[1]}: {main['rect']}, {main['client']}")
            # The text grows with the window, and no more: a raster face scaled twice came out half as
            # large again and overflowed its buttons. (Less is Wine's: its Tahoma keeps a 10-pixel height
            # up to 14 pixels to the em, where Windows draws Microsoft Sans Serif.)
            ink = caption_ink(main, scale)
            ratios = [ink[k] / s.caption_ink[k] for k in range(2)]
            check(all(1 <= r <= scale + 0.1 for r in ratios),
                  f"the exit command's caption grows with the window, no more than it: {ink[0]} x {ink[1]} px "
                  f"against {s.caption_ink[0]} x {s.caption_ink[1]} at 100 %")
            neighbour = next((c, r) for c, r in [(gap[0] - 1, gap[1]), (gap[0] + 1, gap[1]),
                                                 (gap[0], gap[1] - 1), (gap[0], gap[1] + 1)] if 1 <= c <= 4 and 1 <= r <= 4)
            s.drag(board.centre(neighbour), board.centre(gap))
            wait_until(lambda: board.gaps() == [neighbour], f"the tile at {neighbour} moving into the gap at {gap}")
            check(True, f"a dragged neighbour moved into the gap at {scale:.0%}")
            before = Screen()
            press_command(s, main, "О программе", scale)
            about = s.wait_window(ABOUT, "the About window")
            size = [scaled(218, scale), scaled(62, scale)]
            check(about["rect"][:2] == [415, 252] and about["client"][2:] == size,
                  f"the About window stands at (415, 252) with a client area of {size[0]} x {size[1]}: "
                  f"{about['rect']}, {about['client']}")
            about_drawn(about, before, scale)
            s.screenshot(f"windows-scaled-{dpi}")
            s.key("Return")
            wait_until(lambda: not s.window(ABOUT), "the About window to close on Enter")
            test_exit(s, main, scale)
    finally:
        s.wine("reg", "delete", DESKTOP_KEY, "/v", "LogPixels", "/f")


def measure_start(s, first, runs=5):
    """Start-up as a user sees it: from `wine kvadrelka.exe` to the main window shown."""
    times = [first]
    for _ in range(runs):
        main = s.launch()
        times.append(s.started_in)
        test_exit(s, main)
    later = sorted(times[1:])
    print(f"  start-up under Wine: first start in the new prefix {first * 1000:.0f} ms; later starts median "
          f"{later[len(later) // 2] * 1000:.0f} ms (range {later[0] * 1000:.0f}-{later[-1] * 1000:.0f} ms)", flush=True)


def test_uninstall(s, install_dir, shortcut):
    result = s.wine(os.path.join(INSTALL_DIR, "Uninstall.exe"), "/S")
    check(result.returncode == 0, "the uninstaller ends with status 0")
    # NSIS's uninstaller runs from a copy of itself and returns at once.
    wait_until(lambda: not os.path.exists(install_dir), "the program's folder to go")
    check(not os.path.exists(shortcut) and not os.path.exists(os.path.dirname(shortcut)),
          "the Start-menu shortcut and its folder are gone")
    check(s.wine("reg", "query", UNINSTALL_KEY).returncode != 0, "the entry among the installed programs is gone")


def main():
    installer, probe, out_dir = sys.argv[1:4]
    os.makedirs(out_dir, exist_ok=True)
    s = Session(probe, out_dir)
    started = time.monotonic()
    try:
        print("install", flush=True)
        install_dir, shortcut = test_install(s, installer)
        print("play", flush=True)
        main_window = test_play(s)
        print("about", flush=True)
        test_about(s, main_window)
        print("exit", flush=True)
        test_exit(s, main_window)
        print("start-up", flush=True)
        measure_start(s, s.first_start)
        print("taskbar close", flush=True)
        test_taskbar_close(s)
        print("scaling", flush=True)
        test_scaling(s)
        print("uninstall", flush=True)
        test_uninstall(s, install_dir, shortcut)
    except Exception:
        traceback.print_exc()
        try:
            print("screenshot:", s.screenshot("windows-failure"))
        except Exception:
            pass
        s.kill()
        return 1
    print(f"windows end-to-end: passed in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
