"""A storm of seeded random real pointer input against the program on native Wayland under sway, then the end checks.

Usage: wayland_storm.py PROGRAM OUT_DIR
KVADRELKA_E2E_STORM_SEED replays the events of a storm (else a seed is drawn and printed),
KVADRELKA_E2E_STORM_SECONDS sets its length (default 35).
"""
import collections
import os
import random
import sys
import time

import as_user
import wayland
from accessibility import win
from cases import check_dealt, whole
from compositor import OnScreen, content, screen_board
from harness import (BOARD_AT, CELL, SCREEN, Board, Failure, button, captions, centre, descendants, extents, inside,
                     overlap, wait_until)
from solver import HOME, solvable
from virtual_pointer import BTN_RIGHT
from wayland import ABOUT, APPLICATION, MAIN, box_in_front, check_exit_gone, check_start, frame, framed, stacked

CAPTIONS = ["Хорошо", "Здорово", "Плохо"]  # the About window's button, showing after showing
CELLS = [(c, r) for r in range(1, 5) for c in range(1, 5)]
MARGIN = 4  # pixels kept from every edge a point is picked inside, and from every window's edge


def grown(box, by):
    return (box[0] - by, box[1] - by, box[2] + 2 * by, box[3] + 2 * by)


def adjacent(a, b):
    return abs(a[0] - b[0]) + abs(a[1] - b[1]) == 1


class Storm:
    """Random real input for a bounded time, each event checked against a model of the board.

    Events: left drags between cells of the board (some let go outside the window or over a command, some ended
    by the right button's release), drags of a neighbour into the gap, "Новая игра", the About window shown by
    its command, moved by sway and closed by its button, and once a deal played to the end; the victory box is
    answered whenever it comes. Never "В ы х о д".

    The model: a press reaches the tile under it where no other window stands above the main window; the button
    coming up over the gap drops it there (read inside the main window, which holds the pointer while a button is
    down), and the tile moves when it stands beside the gap. After every event the board read through AT-SPI
    must be the model's, the box must have come exactly when a drop left the board solved, and the About window
    must not have come unasked.
    """

    def __init__(self, t, session, program, main, seed, seconds):
        self.t, self.s, self.program, self.main = t, session, program, main
        self.seed, self.rng, self.seconds = seed, random.Random(seed), seconds
        self.counts = collections.Counter()
        self.log = collections.deque(maxlen=12)
        self.shown = 0  # showings of the About window so far
        self.faults = 0
        self.model = Board(program, main)
        self.dealt = None  # the tiles' AT-SPI paths before "Новая игра", until the new deal is read
        self.expect_box = False  # a drop left the board solved
        # The commands' boxes from the main window's surface corner; the main window never moves.
        view = OnScreen(session, main, self.node(MAIN))
        corner = content(self.node(MAIN))[:2]
        self.commands = {}
        for caption in ("Новая игра", "О программе"):
            x, y, w, h = extents(button(main, caption), session.atspi)
            x, y = view.point((x, y))
            self.commands[caption] = (x - corner[0], y - corner[1], w, h)

    # ---- reading -------------------------------------------------------------------------------------

    def node(self, title):
        return framed(self.s.view(self.program, title))

    def corner(self):
        return content(self.node(MAIN))[:2]

    def cell_box(self, cell):
        x, y = self.corner()
        return (x + BOARD_AT[0] + CELL * (cell[0] - 1), y + BOARD_AT[1] + CELL * (cell[1] - 1), CELL, CELL)

    def cell_at(self, point):
        return next((cell for cell in CELLS if inside(point, self.cell_box(cell))), None)

    def command_box(self, caption):
        x, y = self.corner()
        cx, cy, w, h = self.commands[caption]
        return (x + cx, y + cy, w, h)

    def covered(self, point, title=MAIN):
        """Whether another window stands above the program's window there; None too near an edge to tell."""
        views = self.s.views()
        index = next(i for i, v in enumerate(views) if v["pid"] == self.program.pid and v["name"] == title)
        above = False
        for v in views[index + 1:]:
            if inside(point, grown(frame(v), MARGIN)):
                if not inside(point, grown(frame(v), -MARGIN)):
                    return None
                above = True
        return above

    def point_in(self, box):
        x, y, w, h = box
        return (x + self.rng.randint(MARGIN, w - 1 - MARGIN), y + self.rng.randint(MARGIN, h - 1 - MARGIN))

    def press_point(self, box):
        """A point of the box where what is under it can be told, and whether another window covers it."""
        for _ in range(30):
            point = self.point_in(box)
            covered = self.covered(point)
            if covered is not None:
                return point, covered
        raise Failure(f"no point of {box} clear of every window's edge")

    def read(self):
        return Board(self.program, self.main)

    def tile_paths(self):
        return {b.path for b in descendants(self.main, self.s.atspi.ROLE_PUSH_BUTTON) if b.name.isdigit()}

    # ---- input ---------------------------------------------------------------------------------------

    def drag(self, start, end, steps, right=False):
        """Left press at start, steps moves to end, the left button let go there, or first the right one."""
        pointer = self.s.device
        pointer.arrive(*start)
        time.sleep(0.015)
        pointer.press(*start)
        for i in range(1, steps + 1):
            time.sleep(0.015)
            pointer.move(start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps)
        time.sleep(0.015)
        if right:
            pointer.press(*end, button=BTN_RIGHT)
            pointer.release(*end, button=BTN_RIGHT)
        pointer.release(*end)

    def dragged(self, start, end, steps, right, covered):
        """Drags, and moves the model's tile when the drag drops it into the gap."""
        self.drag(start, end, steps, right)
        board, source, target = self.model, self.cell_at(start), self.cell_at(end)
        self.counts["presses on another window"] += covered
        self.counts["releases off the board"] += target is None
        dropped = not covered and source not in (None, board.gap) and target == board.gap
        moves = dropped and adjacent(source, target)
        if moves:
            number = next(n for n, cell in board.cells.items() if cell == source)
            board.cells[number], board.gap = target, source
            self.counts["tiles moved"] += 1
            self.counts["tiles moved by the right button"] += right
        if dropped:  # every drop runs the solved test, whether or not it moved the tile
            self.expect_box = all(board.cells[n] == HOME[n] for n in range(1, 16))
        how = "right" if right else "left"
        return (f"{how} drag {source or start} -> {target or end} in {steps} steps"
                f"{' (pressed on another window)' if covered else ''}{', moves' if moves else ''}")

    def release_point(self):
        roll = self.rng.random()
        if roll < 0.8:
            return self.point_in(self.cell_box(self.rng.choice(CELLS)))
        if roll < 0.9:  # outside the main window, to its left or right
            x, y, w, h = frame(self.node(MAIN))
            return (self.rng.choice([self.rng.randint(0, x - 10), self.rng.randint(x + w + 10, SCREEN[0] - 1)]),
                    self.rng.randint(0, SCREEN[1] - 1))
        return self.point_in(self.command_box(self.rng.choice(["Новая игра", "О программе"])))  # never "В ы х о д"

    # ---- the events ----------------------------------------------------------------------------------

    def drag_between_cells(self):
        start, covered = self.press_point(self.cell_box(self.rng.choice(CELLS)))
        end = self.release_point()
        steps = self.rng.randint(0, 8)
        if steps == 0:
            end = start  # a click
        return self.dragged(start, end, steps, steps > 0 and self.rng.random() < 0.3, covered)

    def neighbour_into_gap(self):
        gap = self.model.gap
        source = self.rng.choice([cell for cell in CELLS if adjacent(cell, gap)])
        start, covered = self.press_point(self.cell_box(source))
        return self.dragged(start, self.point_in(self.cell_box(gap)), self.rng.randint(1, 6), self.rng.random() < 0.3,
                            covered)

    def clear(self, box):
        """A point of the main window's box that no other window covers: the About window moves away if it does."""
        point, covered = self.press_point(box)
        if not covered:
            return point, ""
        moved = self.move_about(clear_of=self.node(MAIN))
        return self.point_in(box), f"{moved}, then "

    def new_game(self):
        paths = self.tile_paths()
        point, first = self.clear(self.command_box("Новая игра"))
        self.s.click(point)
        self.dealt = paths
        return f"{first}Новая игра"

    def about_command(self):
        """"О программе" shows the About window with the next caption; shown already, it keeps its caption."""
        was = self.node(ABOUT)
        point, first = self.clear(self.command_box("О программе"))
        self.s.click(point)
        if was:
            time.sleep(0.2)
            self.about_caption(self.shown)
            return f"{first}О программе, shown already"
        wait_until(lambda: self.node(ABOUT), "the About window, framed")
        self.shown += 1
        self.about_caption(self.shown)
        return f"{first}О программе, showing {self.shown}"

    def about_caption(self, showing):
        about = self.program.window(ABOUT)
        names = captions(about)
        expected = CAPTIONS[(showing - 1) % 3]
        self.t.expect(names == [expected], f"at showing {showing} the About window's button reads '{expected}', "
                                           f"got {names}")
        return about

    def move_about(self, clear_of=None):
        """sway moves the About window: over the board half the time, else anywhere, or clear of the window given."""
        w, h = frame(self.node(ABOUT))[2:]
        x, y = self.cell_box((1, 1))[:2]
        if clear_of is None and self.rng.random() < 0.5:  # at least a cell of the board under it
            to = (self.rng.randint(x - w + CELL, x + 3 * CELL), self.rng.randint(y - h + CELL, y + 3 * CELL))
        else:
            for _ in range(100):
                to = (self.rng.randint(0, SCREEN[0] - w), self.rng.randint(0, SCREEN[1] - h))
                if clear_of is None or not overlap(grown(to + (w, h), 2 * MARGIN), frame(clear_of)):
                    break
        self.s.swaymsg(f'[title="{ABOUT}"] move position {to[0]} {to[1]}')
        wait_until(lambda: frame(self.node(ABOUT))[:2] == to, f"the About window to move to {to}")
        self.counts["About window moved"] += 1
        return f"About window moved to {to}"

    def close_about(self):
        about = self.about_caption(self.shown)
        node = self.node(ABOUT)
        box = OnScreen(self.s, about, node)
        ok = extents(button(about, CAPTIONS[(self.shown - 1) % 3]), self.s.atspi)
        point = box.point(centre(ok))
        first = ""
        if self.covered(point, ABOUT) is not False:
            first = self.move_about(clear_of=self.node(MAIN)) + ", then "
            point = OnScreen(self.s, about, self.node(ABOUT)).point(centre(ok))
        self.s.click(point)
        wait_until(lambda: self.node(ABOUT) is None, "the About window to close by its button")
        return f"{first}About window closed by its button"

    def about_window(self):
        if not self.node(ABOUT):
            return self.about_command()
        roll = self.rng.random()
        if roll < 0.35:
            return self.move_about()
        if roll < 0.55:
            return self.raise_about()
        if roll < 0.85:
            return self.close_about()
        return self.about_command()

    def raise_about(self):
        """A click on the About window's title bar brings it in front, where no window covers the point."""
        x, y, w, h = frame(self.node(ABOUT))
        point = (x + self.rng.randint(MARGIN, w - 1 - MARGIN), y + self.rng.randint(MARGIN, 20))
        if self.covered(point, ABOUT) is not False:
            return self.move_about()
        self.s.click(point)
        wait_until(lambda: self.s.views()[-1]["name"] == ABOUT, "the About window in front after a click on its title")
        return f"About window in front by a click on its title at {point}"

    def play_to_the_end(self):
        """The deal played to "Победа" by drags, the About window (if open) out of the board's way."""
        if self.node(ABOUT) and overlap(frame(self.node(ABOUT)), frame(self.node(MAIN))):
            self.move_about(clear_of=self.node(MAIN))
        before = self.read()
        board = win(self.t, OnScreen(self.s, self.main, self.node(MAIN)), self.program, self.main)
        if board is None:
            raise Failure(f"the deal {before} could not be played to the end")
        self.model = board
        self.expect_box = board.cells != before.cells
        self.counts["deals played to the end"] += 1
        return f"the deal {before} played to the end"

    # ---- the victory box -----------------------------------------------------------------------------

    def answer_box(self):
        """The box comes up in front, says "Победа" with one OK, stays in front after a press on the main
        window (now and then), and its OK closes it."""
        wait_until(lambda: self.node(APPLICATION), "the victory box after a drop onto a solved board")
        alert = self.program.window(APPLICATION)
        labels = [label.name for label in descendants(alert, self.s.atspi.ROLE_LABEL) if label.name]
        buttons = captions(alert)
        self.t.expect(labels == ["Победа"] and buttons == ["OK"],
                      f"the box says 'Победа' with one 'OK': {labels}, {buttons}")
        how = ""
        if self.rng.random() < 0.5:
            box = grown(frame(self.node(APPLICATION)), MARGIN)
            clear = [cell for cell in CELLS if not overlap(self.cell_box(cell), box)]
            if clear:
                point = self.point_in(self.cell_box(self.rng.choice(clear)))
                self.s.click(point)
                how = f"after a press on the main window at {point}, "
        try:
            wait_until(lambda: box_in_front(self.s, self.program), "the box in front, focused")
        except Failure as failure:
            self.fault(f"{failure}: {how}{stacked(self.s, self.program)}")
            self.s.swaymsg(f'[title="^{APPLICATION}$"] focus')  # brought in front by hand, to go on
        ok = extents(button(alert, "OK"), self.s.atspi)
        node = wait_until(lambda: self.node(APPLICATION), "the victory box, framed")
        self.s.click(OnScreen(self.s, alert, node).point(centre(ok)))
        wait_until(lambda: self.node(APPLICATION) is None, "the victory box to close by its OK")
        self.counts["victory boxes answered"] += 1
        self.log.append(f"victory box answered by its OK {how}".strip(", "))

    # ---- after every event ---------------------------------------------------------------------------

    def fault(self, what):
        self.faults += 1
        self.t.expect(False, f"{what}\n  storm seed {self.seed}; last events:\n    " + "\n    ".join(self.log))
        if self.faults <= 3:
            path = self.s.screenshot(f"storm_fault_{self.faults}", (0, 0) + SCREEN)
            print(f"  screenshot {os.path.basename(path)}", flush=True)

    def settle(self, action, had_about):
        if self.program.proc.poll() is not None:
            raise Failure(f"the program ended during the storm with status {self.program.proc.returncode}; "
                          f"last events: {list(self.log)}")
        if self.dealt is not None:
            old, self.dealt = self.dealt, None

            def dealt():
                board = self.read()
                fresh = not (self.tile_paths() & old)
                return board if fresh and whole(board) else None
            try:
                self.model = wait_until(dealt, "a new deal: fifteen new tiles and a gap")
            except Failure as failure:
                self.fault(str(failure))
                self.model = self.read()
            if not solvable(self.model.cells, self.model.gap):
                self.fault(f"a deal that cannot be won: {self.model}")
        else:
            def as_modelled():
                board = self.read()
                return board.cells == self.model.cells and board.gap == self.model.gap
            try:
                wait_until(as_modelled, "the board as the model has it")
            except Failure:
                now = self.read()
                self.fault(f"the board reads {now}, where the model has {self.model}")
                self.model = now
        if self.expect_box:
            self.expect_box = False
            self.answer_box()
        elif self.node(APPLICATION):
            self.fault(f"a box came without a drop onto a solved board: {self.model}")
            self.answer_box()
        if not had_about and action != self.about_window and self.node(ABOUT):
            self.fault("the About window came without its command")

    def run(self):
        events = [(self.drag_between_cells, 40), (self.neighbour_into_gap, 30), (self.new_game, 8),
                  (self.about_window, 15)]
        actions, weights = zip(*events)
        started = time.monotonic()
        deadline = started + self.seconds
        # Each event draws from a stream of its own, and the deal is played to the end at an event the seed picks:
        # a seed replays the same events, though what hangs on the board (the program deals from its clock) differs.
        the_end = self.rng.randint(10, 40)
        n = 0
        while time.monotonic() < deadline:
            n += 1
            self.rng = random.Random(f"{self.seed}/{n}")
            action = self.play_to_the_end if n == the_end else self.rng.choices(actions, weights)[0]
            had_about = self.node(ABOUT) is not None
            self.log.append(f"#{n} {action.__name__}")
            self.log[-1] = f"#{n} {action()}"
            self.counts[action.__name__] += 1
            self.settle(action, had_about)
        self.counts["events"] = n
        return time.monotonic() - started


def test_storm(t, session, seed, seconds):
    print(f"storm seed {seed} (replay with KVADRELKA_E2E_STORM_SEED={seed}), {seconds:.0f} s", flush=True)
    program = session.launch("wayland")
    session.wait_view(program, MAIN)
    main = check_start(t, session, program, "xdg_shell")[0]
    storm = Storm(t, session, program, main, seed, seconds)
    try:
        took = storm.run()
    except Exception:
        print(f"storm seed {seed}; last events:\n    " + "\n    ".join(storm.log), flush=True)
        session.screenshot("storm_failure", (0, 0) + SCREEN)
        raise
    counts = ", ".join(f"{v} {k}" for k, v in sorted(storm.counts.items()) if k != "events")
    print(f"{storm.counts['events']} events in {took:.1f} s: {counts}", flush=True)

    # The end: the program runs, with its main window, at most the About window, and nothing else.
    t.expect(program.proc.poll() is None, "the program still runs after the storm")
    views = [(v["name"], v["pid"] == program.pid) for v in session.views()]
    t.expect(views.count((MAIN, True)) == 1 and views.count((ABOUT, True)) <= 1
             and all(view in ((MAIN, True), (ABOUT, True)) for view in views),
             f"sway shows the main window once, the About window at most once, and nothing else: {views}")
    if storm.node(ABOUT) and overlap(frame(storm.node(ABOUT)), frame(storm.node(MAIN))):
        storm.move_about(clear_of=storm.node(MAIN))
    session.device.move(SCREEN[0] - 1, SCREEN[1] - 1)  # the pointer, drawn on the screen, off the board
    board = storm.read()
    if check_dealt(t, board, "after the storm"):
        t.expect(solvable(board.cells, board.gap), f"after the storm, a board that can be won: {board}")
    bare, drawn = screen_board(session, storm.node(MAIN))
    t.expect(bare == [board.gap] and len(drawn) == 15,
             f"the screen shows the gap {board.gap} bare and fifteen tiles drawn, got bare {bare}")
    session.screenshot("storm_end", (0, 0) + SCREEN)
    if storm.node(ABOUT):
        print(storm.close_about(), flush=True)
    check_exit_gone(t, session, program, main)


def main():
    program, out_dir = sys.argv[1], sys.argv[2]
    seed = int(os.environ.get("KVADRELKA_E2E_STORM_SEED") or random.SystemRandom().randrange(1 << 32))
    seconds = float(os.environ.get("KVADRELKA_E2E_STORM_SECONDS") or 35)

    def test_wayland_storm(session):
        test_storm(session, session, seed, seconds)
    # The storm, the deal played to the end within it, and the start and end around it.
    return as_user.main(test_wayland_storm, program, os.path.join(out_dir, "wayland_storm"),
                        lambda program, out: wayland.Sway(program, out, False), "sway", deadline=int(seconds) + 100,
                        x11=False)


if __name__ == "__main__":
    sys.exit(main())
