"""End to end under openbox: what AT-SPI shows of the windows, and a whole game won with real drags up to "Победа"."""
import sys
import time

import harness
from solver import HOME, solve, solvable
from harness import Board, captions, centre, descendants, extents, showing, texts, wait_until

MAIN, ABOUT, APPLICATION = "Квадрелька", "О программе", "kvadrelka"
COMMANDS = ["Новая игра", "Выход", "О программе"]  # "В ы х о д" is heard as the word
ABOUT_LABELS = ['Эмулятор знаменитой игры "Квадрелька"',
                "Команда Квадрельки"]

# ---- AT-SPI reading -----------------------------------------------------------------------------------

def focused(accessible, atspi):
    return accessible.getState().contains(atspi.STATE_FOCUSED)


def focusable(accessible, atspi):
    return accessible.getState().contains(atspi.STATE_FOCUSABLE)


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def x_title(session, window_id):
    """The title the window gives the window manager (_NET_WM_NAME), None without one."""
    line = session.window_property(window_id, "_NET_WM_NAME")
    return line.split(" = ", 1)[1].strip('"') if line and " = " in line else None


def check_title(t, session, accessible, what):
    """The active window's title is the accessible window's name."""
    title = x_title(session, session.active_window())
    t.expect(accessible.name == title, f"{what}: accessible name '{accessible.name}' is the window's title '{title}'")


def top_levels(program):
    app = program.application()
    return [app.getChildAtIndex(i) for i in range(app.childCount)] if app else []


def check_main(t, session, program, main):
    """The window holds the board panel and the three commands; the panel holds the sixteen tiles."""
    atspi = session.atspi
    check_title(t, session, main, "main window")
    t.expect(main.getRole() == atspi.ROLE_FRAME, f"main window: role frame, got {main.getRoleName()}")
    commands = [c for c in children(main) if c.getRole() == atspi.ROLE_PUSH_BUTTON]
    t.expect([c.name for c in commands] == COMMANDS, f"the commands are {COMMANDS}, got {[c.name for c in commands]}")
    for command in commands:
        t.expect(showing(command, atspi) and focusable(command, atspi),
                 f"command '{command.name}' shows and is a tab stop")
    panels = [c for c in children(main) if c.getRole() != atspi.ROLE_PUSH_BUTTON]
    t.expect(len(panels) == 1, f"besides the commands the window holds one thing, the board panel, got "
                               f"{[(c.getRoleName(), c.name) for c in panels]}")
    if not panels:
        return {}
    panel = panels[0]
    t.expect(not focusable(panel, atspi), "the board panel is no tab stop")

    # A tile's name is its caption, its number: solving the board by these names proves them right.
    tiles = children(panel)
    t.expect({tile.getRole() for tile in tiles} == {atspi.ROLE_PUSH_BUTTON},
             f"every tile is a push button, got roles {sorted({tile.getRoleName() for tile in tiles})}")
    names = sorted(tile.name for tile in tiles)
    t.expect(names == sorted(str(n) for n in range(1, 17)), f"the tiles are named 1 to 16, once each, got {names}")
    on_screen = sorted(int(tile.name) for tile in tiles if showing(tile, atspi) and tile.name.isdigit())
    t.expect(on_screen == list(range(1, 16)), f"exactly fifteen tiles show, 1 to 15, got {on_screen}")
    for tile in tiles:
        if showing(tile, atspi):
            t.expect(focusable(tile, atspi), f"tile {tile.name} is a tab stop")
    first = [tile for tile in tiles if tile.name == "1"]
    t.expect(first and focused(first[0], atspi), "tile 1 has the keyboard focus when the window first shows")
    return {c.name: c for c in commands}


def check_about(t, session, program, main, commands):
    atspi = session.atspi
    session.click(centre(extents(commands[ABOUT], atspi)))
    about = program.window(ABOUT)
    x_about = program.x_window(ABOUT)
    wait_until(lambda: session.active_window() == x_about.id, "the About window to be active")
    check_title(t, session, about, "About window")
    t.expect(about.getRole() == atspi.ROLE_FRAME, f"About window: role frame, got {about.getRoleName()}")
    buttons = captions(about)
    t.expect(buttons == ["Хорошо"], f"the About window's one button reads 'Хорошо', got {buttons}")
    labels = [label.name for label in descendants(about, atspi.ROLE_LABEL) if showing(label, atspi)]
    t.expect(labels == ABOUT_LABELS, f"the About window's labels read {ABOUT_LABELS}, got {labels}")
    ok = [b for b in descendants(about, atspi.ROLE_PUSH_BUTTON) if b.name == "Хорошо"]
    if ok:
        session.click(centre(extents(ok[0], atspi)))
        program.window_hidden(ABOUT)


def win(t, session, program, main):
    """Drags the board home tile by tile; returns the board as it stands after the last drop."""
    atspi = session.atspi
    board = Board(program, main)
    tiles = {int(b.name): b for b in descendants(main, atspi.ROLE_PUSH_BUTTON) if b.name.isdigit()}
    # Every deal can be won; a board that reads as lost means the names are not the tiles' numbers.
    if not t.expect(solvable(board.cells, board.gap), f"the deal, as the tiles' names read it, can be won: {board}"):
        return None
    started = time.monotonic()
    moves = solve(board.cells, board.gap)
    solved_in = time.monotonic() - started
    cells, gap = dict(board.cells), board.gap
    started = time.monotonic()
    for count, number in enumerate(moves, 1):
        session.drag(board.centre(cells[number]), board.centre(gap), steps=3)
        target = board.box(gap)
        try:
            wait_until(lambda: extents(tiles[number], atspi) == target, f"tile {number} to land on {gap}")
        except harness.Failure as failure:
            t.expect(False, f"move {count} of {len(moves)}: {failure}; board {Board(program, main)}")
            return None
        cells[number], gap = gap, cells[number]
    print(f"won from {board} in {len(moves)} drags: {time.monotonic() - started:.1f} s of drags, "
          f"{solved_in:.2f} s to plan them", flush=True)
    return Board(program, main)


def check_victory(t, session, program, main, board):
    atspi = session.atspi
    t.expect(all(board.cells.get(n) == HOME[n] for n in range(1, 16)) and board.gap == (4, 4),
             f"tiles 1 to 15 stand home, the gap at (4, 4): {board}")
    alert = program.window(APPLICATION)
    x_alert = program.x_window(APPLICATION)
    t.expect(alert.getRole() == atspi.ROLE_ALERT, f"the message box is an alert to AT-SPI, got '{alert.getRoleName()}'")
    labels = texts(alert)
    t.expect(labels == ["Победа"], f"the message box says 'Победа' and nothing else, got {labels}")
    buttons = captions(alert)
    t.expect(buttons == ["OK"], f"the message box has one button, 'OK', got {buttons}")
    windows = [(w.name, w.getRole()) for w in top_levels(program) if showing(w, atspi)]
    t.expect(sorted(windows) == sorted([(MAIN, main.getRole()), (APPLICATION, alert.getRole())]),
             f"the main window and the message box show, nothing else: {windows}")
    wait_until(lambda: session.active_window() == x_alert.id, "the message box to be active")
    check_title(t, session, alert, "message box")
    session.screenshot("victory")

    # Enter answers it; the program and the solved board stay, and the game goes on.
    session.key("Return")
    program.window_hidden(APPLICATION)
    t.expect(program.proc.poll() is None and showing(main, atspi), "after 'OK' the program and its window live on")
    after = Board(program, main)
    t.expect(after.cells == board.cells, f"dismissing the box moves nothing: {after}")
    session.drag(after.centre(after.cells[15]), after.centre(after.gap))
    try:
        wait_until(lambda: Board(program, main).cells.get(15) == (4, 4), "tile 15 to move into the gap after the win")
    except harness.Failure as failure:
        t.expect(False, f"{failure}; board {Board(program, main)}")


def test_accessibility(session):
    t = session
    program, main, x_main = session.launch_active(MAIN)
    commands = check_main(t, session, program, main)
    if ABOUT in commands:
        check_about(t, session, program, main, commands)
    board = Board(program, main)
    if sorted(board.cells) != list(range(1, 16)) or board.gap is None or board.misplaced:
        t.expect(False, f"a board to play on: {board}")
        return
    board = win(t, session, program, main)
    if board is not None:
        check_victory(t, session, program, main, board)


if __name__ == "__main__":
    program_path, out_dir = sys.argv[1], sys.argv[2]
    sys.exit(harness.main(test_accessibility, program_path, window_manager=True, out_dir=out_dir))
