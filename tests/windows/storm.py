"""A storm of real input against the installed program under Wine, then thousands of deals after which its
memory and its objects have not grown. Driven and read back as e2e.py does: X input by xdotool on Wine's
shell desktop, the Win32 probe, the screen's pixels.

Usage: storm.py INSTALLER PROBE OUT_DIR   (WINEPREFIX and DISPLAY set, Wine's virtual desktop configured)
KVADRELKA_E2E_STORM_SEED replays a storm (else one is drawn and printed), KVADRELKA_E2E_STORM_SECONDS sets
its length (default 90), KVADRELKA_E2E_DEALS the deals measured after the warm-up (default 3000).
"""
import collections
import json
import os
import random
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import (ABOUT, APPLICATION, FIRST_PAINT, MAIN, TIMEOUT, Board, Failure, Screen, Session,  # noqa: E402
                 check, command_box, press_command, settled, test_exit, test_install, test_uninstall, wait_until)
from solver import solvable, solve  # noqa: E402  (e2e.py put tests/e2e on the path)

CELLS = [(c, r) for r in range(1, 5) for c in range(1, 5)]
WORK_AREA = (1024, 768 - 20)  # the screen above Wine's taskbar
ABOUT_BUTTON = (8 + 100, 32 + 12)  # the middle of the About window's button in its client area
MIB = 1 << 20


def centre_of(rect):
    x, y, w, h = rect
    return (x + w // 2, y + h // 2)


def run_probe(s, *args):
    """The probe's lines, read as JSON. Seen once in some thousands of runs on a busy machine: the probe ended
    with status 1. That is said, with its error output, and the probe runs once more; a second failure in a
    row is one."""
    for _ in range(2):
        result = subprocess.run(["wine", s.probe, *map(str, args)], capture_output=True, timeout=60)
        if result.returncode == 0:
            return [json.loads(line) for line in result.stdout.decode().splitlines() if line.strip()]
        print(f"  the probe {' '.join(map(str, args))} ended with status {result.returncode}: "
              f"{result.stderr.decode(errors='replace').strip()[-300:]}", flush=True)
    raise Failure("the probe failed twice in a row")


class StormSession(Session):
    def windows(self):
        lines = run_probe(self)
        return [w for w in lines if "hwnd" in w], lines[-1]


def soon(condition, timeout=2.0, interval=0.1):
    """Whether the condition comes true within the time; unlike wait_until, not coming true is no failure."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(interval)
    return True


def activate(s, main):
    """A click on the main window's title makes it the active window, its focus where it was, for the Tab walk
    that reads the board; the pointer then leaves the windows."""
    x, y = main["rect"][:2]
    s.click((x + 60, y + 8))
    wait_until(lambda: s.windows()[1]["foreground"] == main["hwnd"], "the main window to be active")
    s.xdotool("mousemove", 5, 5)
    # The Tab walk compares each picture with the one before: the window has first finished the repaint
    # that its activation brings.
    client = tuple(main["client"])
    settled(lambda: Screen().crop(client), "the main window's picture once active", span=0.5)


def read_board(s, board):
    """The board by the Tab walk; a walk that fails says where Windows and X had the focus."""
    try:
        return board.read()
    except Failure as failure:
        x_focus = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip()
        titles = {w["hwnd"]: w["title"] or w["class"] for w in s.windows()[0]}
        focus = {k: titles.get(v, v) for k, v in s.windows()[1].items()}
        raise Failure(f"{failure}; Windows' focus {focus}, X's focus window {x_focus}") from None


def neighbours(cell):
    c, r = cell
    return [(c + dc, r + dr) for dc, dr in ((1, 0), (-1, 0), (0, 1), (0, -1)) if 1 <= c + dc <= 4 and 1 <= r + dr <= 4]


class Storm:
    """Random real input for a bounded time: presses and drags between cells, drops by either button, Esc in
    the middle of a drag, double clicks, new deals, the About window shown, moved and closed, now and then a
    deal played to the end; the victory box answered whenever it comes. Never the exit command."""

    def __init__(self, s, seed, seconds):
        self.s, self.rng, self.seconds = s, random.Random(seed), seconds
        self.counts = collections.Counter()
        self.log = []  # every event, and how each victory box was answered
        self.about = None  # the About window as the probe last read it, while it is open

    # ---- what the storm reads ----
    def point_in(self, rect, margin=3):
        x, y, w, h = rect
        return (x + self.rng.randint(margin, w - 1 - margin), y + self.rng.randint(margin, h - 1 - margin))

    def any_cell_point(self):
        return self.point_in(self.board.box(self.rng.choice(CELLS)))

    def gap(self):
        """The one bare cell the screen shows, or None while something covers the board."""
        gaps = self.board.gaps()
        return gaps[0] if len(gaps) == 1 else None

    def foreground(self):
        return self.s.windows()[1]["foreground"]

    # ---- the storm's events ----
    def press_path(self, start, points, button=1):
        self.s.xdotool("mousemove", *start, "mousedown", button)
        for point in points:
            time.sleep(0.01)
            self.s.xdotool("mousemove", *point)

    def path(self, start, end, steps):
        return [(start[0] + (end[0] - start[0]) * k // steps, start[1] + (end[1] - start[1]) * k // steps)
                for k in range(1, steps + 1)]

    def drag_between_cells(self):
        start = self.any_cell_point()
        roll = self.rng.random()
        if roll < 0.7:
            end = self.any_cell_point()
        elif roll < 0.85:  # over the window's edge, and let go outside it
            x, y, w, h = self.main["rect"]
            end = (x + self.rng.choice([-30, w + 30]), y + self.rng.randint(0, h))
        else:  # onto the commands, whose captions must not take the drop
            end = self.point_in(command_box(self.main, self.rng.choice(["Новая игра", "О программе"])))
        self.press_path(start, self.path(start, end, self.rng.randint(1, 6)))
        self.s.xdotool("mouseup", 1)
        return f"drag {start} -> {end}"

    def neighbour_into_gap(self, right=False):
        gap = self.gap()
        if not gap:
            return self.drag_between_cells()
        cell = self.rng.choice(neighbours(gap))
        start, end = self.point_in(self.board.box(cell)), self.point_in(self.board.box(gap))
        self.press_path(start, self.path(start, end, self.rng.randint(2, 5)))
        if right:  # the right button's release drops too; then the left comes up over the board
            self.s.xdotool("mousedown", 3, "mouseup", 3, "mouseup", 1)
        else:
            self.s.xdotool("mouseup", 1)
        moved = soon(lambda: self.board.gaps() == [cell], timeout=0.5)
        self.counts["moves seen"] += moved
        return f"{'right' if right else 'left'} drop of {cell} into the gap {gap}{'' if moved else ', not seen'}"

    def right_button(self):
        if self.rng.random() < 0.5:
            return self.neighbour_into_gap(right=True)
        start, end = self.any_cell_point(), self.any_cell_point()
        self.press_path(start, self.path(start, end, 3), button=3)
        self.s.xdotool("mouseup", 3)
        return f"right drag {start} -> {end}"

    def escape_in_drag(self):
        # Read only where nothing covers the board: a press on the About window's button would close it.
        gap = None if self.s.window(ABOUT) else self.gap()
        cell = self.rng.choice(neighbours(gap)) if gap else self.rng.choice(CELLS)
        start = self.point_in(self.board.box(cell))
        end = self.point_in(self.board.box(gap)) if gap else self.any_cell_point()
        self.press_path(start, self.path(start, end, 2))
        self.s.key("Escape")
        self.s.xdotool("mouseup", 1)
        if gap:
            gaps = settled(self.board.gaps, f"the board after Esc in a drag of {cell}", span=0.5)
            if gaps != [gap]:
                raise Failure(f"Esc in the middle of a drag of {cell} did not cancel it: the gap left {gap} ({gaps})")
        return f"Esc in a drag of {cell}"

    def double_click(self):
        point = self.any_cell_point()
        self.s.xdotool("mousemove", *point, "click", "--repeat", 2, "--delay", 40, 1)
        return f"double click at {point}"

    def new_game(self):
        press_command(self.s, self.main, "Новая игра")
        return "Новая игра"

    def show_about(self):
        """"О программе" shows the About window, or brings it in front of the main window and activates it."""
        press_command(self.s, self.main, "О программе")
        wait_until(lambda: self.s.stacking()[:1] == [ABOUT], "the About window in front")
        return self.s.window(ABOUT)

    def about_window(self):
        self.about = self.s.window(ABOUT)  # a press of the storm's may have closed it
        if not self.about:
            self.about = self.show_about()
            return "О программе"
        # Where the main window covers the About window, a press there would land on the main window, maybe
        # on its exit command: the About window comes in front first.
        if self.s.stacking()[:1] != [ABOUT]:
            self.about = self.show_about()
        roll = self.rng.random()
        if roll < 0.5:
            x, y, w, h = self.about["rect"]
            grip = (x + self.rng.randint(30, w - 40), y + 8)  # on its title
            to = (self.rng.randint(0, WORK_AREA[0] - w), self.rng.randint(0, WORK_AREA[1] - h))
            self.press_path(grip, self.path(grip, (grip[0] + to[0] - x, grip[1] + to[1] - y), 8))
            time.sleep(0.05)
            self.s.xdotool("mouseup", 1)
            # Where it stands once the move is over: its button is pressed there later.
            self.about = settled(lambda: self.s.window(ABOUT), "the About window after a move", accept=bool)
            return f"About window moved by its title to {self.about['rect'][:2]}"
        if roll < 0.75 and self.foreground() == self.about["hwnd"]:
            self.s.key("Return")
            how = "Enter"
        else:
            self.s.click((self.about["client"][0] + ABOUT_BUTTON[0], self.about["client"][1] + ABOUT_BUTTON[1]))
            how = "its button"
        wait_until(lambda: not self.s.window(ABOUT), f"the About window to close by {how}")
        self.about = None
        return f"About window closed by {how}"

    def play_to_the_end(self):
        """Reads the board by the Tab walk and plays it to "Победа", a drop at a time, by either button."""
        self.close_about()
        activate(self.s, self.main)
        cells = read_board(self.s, self.board)
        gap = self.board.gap()
        if not solve(cells, gap):
            # Solved already: the round before left it so and nothing has dealt since (where a round takes
            # longer than a third of the storm, the second follows the first at once). A new deal to play.
            solved = self.board.image()
            press_command(self.s, self.main, "Новая игра")
            wait_until(lambda: self.board.image() != solved, "a new deal to play to the end")
            activate(self.s, self.main)
            cells = read_board(self.s, self.board)
            gap = self.board.gap()
        if not solvable(cells, gap):
            raise Failure(f"a board that cannot be solved: {cells}, gap {gap}")
        moves = solve(cells, gap)
        for index, number in enumerate(moves):
            at = cells[number]
            right = self.rng.random() < 0.3
            start, end = self.point_in(self.board.box(at), 8), self.point_in(self.board.box(gap), 8)
            self.press_path(start, self.path(start, end, 3))
            self.s.xdotool(*(["mousedown", 3, "mouseup", 3] if right else []), "mouseup", 1)
            last = index == len(moves) - 1
            # The program's first message box may keep the board from repainting until it shows, and takes
            # as long as a first picture.
            wait_until(lambda: self.board.gaps() == [at] or (last and self.s.box()),
                       f"tile {number} moving into the gap", FIRST_PAINT if last else TIMEOUT)
            cells[number], gap = gap, at
        self.counts["rounds played to the end"] += 1
        self.answer_box(wait_until(self.s.box, "the victory box", FIRST_PAINT))
        return f"a deal played to the end in {len(moves)} drops"

    # ---- the victory box ----
    def answer_box(self, box):
        texts = sorted(child["text"] for child in box["children"] if child["visible"] and child["text"])
        if box["title"] != APPLICATION or texts != ["OK", "Победа"]:
            raise Failure(f"a box \"{box['title']}\" that says {texts}")
        way = self.rng.choice(["Enter", "Esc", "Space", "a click on OK", "Alt+F4"])
        if way in ("Space", "Alt+F4") and self.foreground() != box["hwnd"]:
            way = "a click on OK"  # keys only where the box has the focus; Alt+F4 elsewhere would close a form
        if way == "a click on OK":
            ok = next(child for child in box["children"] if child["class"] == "Button" and child["visible"])
            self.s.click(centre_of(ok["rect"]))
        else:
            self.s.key({"Enter": "Return", "Esc": "Escape", "Space": "space", "Alt+F4": "alt+F4"}[way])
        wait_until(lambda: self.s.box() is None, f"the victory box to close on {way}")
        main = self.s.window(MAIN)
        if not main or not main["enabled"]:
            raise Failure(f"the main window is not enabled again after the box closed on {way}: {main}")
        self.counts["victory boxes answered"] += 1
        self.log.append(f"victory box answered by {way}")

    def answer_box_if_any(self):
        box = self.s.box()
        if box:
            self.answer_box(box)

    def close_about(self):
        if self.s.window(ABOUT):
            about = self.s.window(ABOUT) if self.s.stacking()[:1] == [ABOUT] else self.show_about()
            self.s.click((about["client"][0] + ABOUT_BUTTON[0], about["client"][1] + ABOUT_BUTTON[1]))
            wait_until(lambda: not self.s.window(ABOUT), "the About window to close by its button")
        self.about = None

    # ---- the storm ----
    def run(self):
        self.main = self.s.launch()
        self.board = Board(self.s, self.main)
        self.board.drawn()
        events = [(self.drag_between_cells, 25), (self.neighbour_into_gap, 25), (self.right_button, 12),
                  (self.escape_in_drag, 5), (self.double_click, 5), (self.new_game, 8), (self.about_window, 15)]
        actions, weights = zip(*events)
        started = time.monotonic()
        deadline = started + self.seconds
        # Two deals played to the end, at a third and at two thirds of the time.
        ends = [started + self.seconds / 3, started + 2 * self.seconds / 3]
        n = 0
        while time.monotonic() < deadline:
            if ends and time.monotonic() >= ends[0]:
                ends.pop(0)
                action = self.play_to_the_end
            else:
                action = self.rng.choices(actions, weights)[0]
            n += 1
            at = len(self.log)
            self.log.append(f"#{n} {action.__name__}")  # what failed, should it fail
            self.log[at] = f"#{n} {action()}"  # the action may log more after its own line
            self.counts[action.__name__] += 1
            if self.s.program.poll() is not None:
                raise Failure(f"the program ended during the storm, with status {self.s.program.returncode}")
            self.answer_box_if_any()  # any drop may have solved the board
        self.counts["events"] = n
        self.s.xdotool("mousemove", 5, 5)
        self.answer_box_if_any()
        return time.monotonic() - started


def test_storm(s, seed, seconds):
    print(f"  storm seed {seed} (replay with KVADRELKA_E2E_STORM_SEED={seed}), {seconds:.0f} s", flush=True)
    storm = Storm(s, seed, seconds)
    try:
        took = storm.run()
    except Exception:
        path = os.path.join(s.out_dir, "windows-storm-events.txt")
        with open(path, "w") as events:
            events.write(f"storm seed {seed}\n" + "\n".join(storm.log) + "\n")
        print(f"  last events (all in {path}):\n    " + "\n    ".join(storm.log[-12:]), flush=True)
        raise
    counts = ", ".join(f"{v} {k}" for k, v in sorted(storm.counts.items()))
    print(f"  {storm.counts['events']} events in {took:.1f} s: {counts}", flush=True)

    check(s.program.poll() is None, "the program still runs after the storm")
    windows = s.windows()[0]
    mains = [w for w in windows if w["title"] == MAIN]
    abouts = [w for w in windows if w["title"] == ABOUT]
    check(len(mains) == 1 and mains[0]["visible"] and len(abouts) <= 1,
          f"one main window, shown, and at most one About window: {len(mains)} and {len(abouts)}")
    storm.close_about()
    main = mains[0]
    activate(s, main)
    board = Board(s, main)
    gap = settled(board.gaps, "the board")
    check(len(gap) == 1, f"the board shows one free cell: {gap}")
    cells = read_board(s, board)
    check(sorted(set(cells.values())) == sorted(cells.values()) and gap[0] not in cells.values(),
          f"fifteen tiles on fifteen cells around the gap {gap[0]}: {cells}")
    check(solvable(cells, gap[0]), "the board can still be solved")
    s.screenshot("windows-storm")
    test_exit(s, main)


# ---- memory and objects -------------------------------------------------------------------------------

def resources(s, which="kvadrelka.exe"):
    """What the probe reads of a process from inside Wine: working set, windows, GDI objects."""
    found = run_probe(s, "--resources", which)
    if len(found) != 1:
        raise Failure(f"the probe found {len(found)} processes of {which}")
    return found[0]


def objects(r):
    return {"windows": r["windows"] + r["message_windows"], "GDI objects": r["gdi"]}


def test_counts_move(s):
    """The figures that must stay flat do move when a process makes objects and takes memory: a process of the
    probe's own makes 50 windows and 50 GDI objects and takes 50 times 64 KiB, frees them and makes them
    again, on command, and the probe sees each step."""
    maker = subprocess.Popen(["wine", s.probe, "--make"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        pid = int(maker.stdout.readline().split()[1])

        def ask(command):
            maker.stdin.write(command + "\n")
            maker.stdin.flush()
            maker.stdout.readline()
            return resources(s, pid)
        before = resources(s, pid)
        made = ask("make 50")
        freed = ask("free")
        again = ask("make 50")
        steps = f"{objects(before)} -> make 50 -> {objects(made)} -> free -> {objects(freed)} -> make 50 -> {objects(again)}"
        check(all(objects(made)[k] - objects(before)[k] >= 50 and objects(made)[k] - objects(freed)[k] >= 50
                  and objects(again) == objects(made) for k in objects(made)),
              f"the probe's counts move with the objects a process makes and frees: {steps}")
        grown = [(r["working_set"] - before["working_set"]) / 1024 for r in (made, freed, again)]
        check(grown[0] >= 50 * 64 and grown[0] - grown[1] >= 50 * 64 and grown[2] - grown[1] >= 50 * 64,
              f"and its working set moves with the memory it takes and gives back: "
              f"{' -> '.join(f'{g:+.0f} KiB' for g in grown)}")
    finally:
        maker.stdin.close()
        maker.wait(timeout=TIMEOUT)


def test_deals(s, deals, warm_up=300, batch=250):
    """Thousands of deals by real clicks on "Новая игра": after a warm-up, the working set grows by less than
    1 MiB from the first batch on, and the windows and GDI objects stay as they were.

    The growth is counted from the first batch's reading: on some machines Wine's heap settles once more in
    the first batch after the warm-up (by 1.5 MiB, the same on every run) and stays flat after it, where a
    leak goes on growing from batch to batch."""
    main = s.launch()
    board = Board(s, main)
    board.drawn()
    button = centre_of(command_box(main, "Новая игра"))

    def deal(n):
        before = board.image()
        s.xdotool("mousemove", *button, "click", "--repeat", n, "--delay", 5, 1)
        after = settled(board.image, "the board after the deals")
        if after == before:
            raise Failure(f"{n} clicks on \"Новая игра\" left the board as it was")

    for _ in range(warm_up // batch):
        deal(batch)
    deal(warm_up % batch or batch)
    before = resources(s)
    started = time.monotonic()
    samples = []
    for _ in range(deals // batch):
        deal(batch)
        samples.append(resources(s)["working_set"])
    took = time.monotonic() - started
    after = resources(s)
    growth = after["working_set"] - samples[0]
    print(f"  {deals} deals by real clicks in {took:.1f} s ({took / deals * 1000:.1f} ms a deal); working set "
          f"{before['working_set'] / MIB:.2f} MiB after {warm_up} to warm up, {samples[0] / MIB:.2f} MiB after the "
          f"first batch, {after['working_set'] / MIB:.2f} MiB after ({growth / 1024:+.0f} KiB since the first batch; "
          f"between batches {min(samples) / MIB:.2f} to {max(samples) / MIB:.2f} MiB); "
          f"{objects(before)} before, {objects(after)} after", flush=True)
    check(growth < MIB, f"the working set grew by {growth / 1024:+.0f} KiB over the {deals - batch} deals after the "
                        f"first batch, less than 1 MiB")
    check(objects(after) == objects(before), f"the windows and GDI objects stay as they were: {objects(after)}")
    test_exit(s, main)


def main():
    installer, probe, out_dir = sys.argv[1:4]
    os.makedirs(out_dir, exist_ok=True)
    seed = int(os.environ.get("KVADRELKA_E2E_STORM_SEED") or random.SystemRandom().randrange(1 << 32))
    seconds = float(os.environ.get("KVADRELKA_E2E_STORM_SECONDS") or 90)
    deals = int(os.environ.get("KVADRELKA_E2E_DEALS") or 3000)
    s = StormSession(probe, out_dir)
    started = time.monotonic()
    installed = None
    try:
        print("install", flush=True)
        installed = test_install(s, installer)
        print("storm", flush=True)
        test_storm(s, seed, seconds)
        print("objects counted", flush=True)
        test_counts_move(s)
        print("deals", flush=True)
        test_deals(s, deals)
        print("uninstall", flush=True)
        test_uninstall(s, *installed)
    except Exception:
        traceback.print_exc()
        print(f"storm seed {seed}")
        try:
            print("screenshot:", s.screenshot("windows-storm-failure"))
        except Exception:
            pass
        s.kill()
        if installed:
            s.wine(os.path.join(r"C:\Program Files\Kvadrelka", "Uninstall.exe"), "/S")
        return 1
    print(f"windows storm end-to-end: passed in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
