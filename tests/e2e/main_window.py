"""End to end, no window manager: the main window's place, frame hints and controls, real drags, and the exit command."""
import re
import sys

import cases
import harness
from harness import Board, descendants, extents, showing

TITLE = "Квадрелька"
ORIGIN = (319, 194)
CLIENT = (216, 283)
COMMANDS = {  # accessible name (the caption, "В ы х о д" heard as the word) -> box in client coordinates
    "Новая игра": (8, 216, 97, 25),
    "Выход": (8, 248, 201, 25),
    "О программе": (112, 216, 97, 25),
}

# _MOTIF_WM_HINTS bits
MWM_FUNCTIONS, MWM_DECORATIONS = 0x1, 0x2
MWM_FUNC_ALL, MWM_FUNC_MOVE, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 0x1, 0x4, 0x8, 0x10, 0x20
MWM_DECOR_ALL, MWM_DECOR_TITLE, MWM_DECOR_MENU, MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 0x1, 0x8, 0x10, 0x20, 0x40


def check_frame_hints(t, window):
    hints = window.property("WM_NORMAL_HINTS") or ""
    minimum = re.search(r"minimum size: (\d+) by (\d+)", hints)
    maximum = re.search(r"maximum size: (\d+) by (\d+)", hints)
    t.expect(minimum and maximum and minimum.groups() == maximum.groups() == tuple(map(str, CLIENT)),
             f"fixed size {CLIENT}: WM_NORMAL_HINTS min == max == client size, got {hints!r}")

    motif = window.property("_MOTIF_WM_HINTS")
    values = [int(v, 16) for v in re.findall(r"0x[0-9a-f]+", motif or "")]
    if not t.expect(len(values) == 5, f"_MOTIF_WM_HINTS present, got {motif!r}"):
        return
    flags, functions, decorations = values[:3]
    t.expect(flags & MWM_FUNCTIONS and not functions & (MWM_FUNC_ALL | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE)
             and functions & MWM_FUNC_CLOSE and functions & MWM_FUNC_MOVE,
             f"Motif functions: move and close, no minimise or maximise, got {functions:#x} (flags {flags:#x})")
    t.expect(flags & MWM_DECORATIONS
             and not decorations & (MWM_DECOR_ALL | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE)
             and decorations & MWM_DECOR_TITLE and decorations & MWM_DECOR_MENU,
             f"Motif decorations: title and menu, no minimise or maximise box, got {decorations:#x}")


def check_pixels(t, session, board, client_origin, when):
    """The gap shows the bare panel (one flat colour, the window's own); a tile cell shows a drawn button."""
    image = session.grab()
    background = image.pixel(client_origin[0] + 3, client_origin[1] + 3)  # the window's margin
    inset = lambda box: (box[0] + 4, box[1] + 4, box[2] - 8, box[3] - 8)
    gap_colours = image.colours(inset(board.box(board.gap)))
    t.expect(gap_colours == {background},
             f"{when}: the gap cell {board.gap} is bare panel {background}, got {len(gap_colours)} colours")
    for number, cell in sorted(board.cells.items()):
        if len(image.colours(inset(board.box(cell)))) < 2:
            t.expect(False, f"{when}: tile {number} at {cell} draws nothing on the screen")


def test_main_window(session):
    t = session
    program = session.launch()
    window = program.window(TITLE)
    x_window = program.x_window(TITLE)

    # Where it opens and how big: without a window manager the frame is the client itself.
    info = x_window.info()
    t.expect((info["x"], info["y"]) == ORIGIN and x_window.frame_origin() == ORIGIN,
             f"the window opens at {ORIGIN}, got {(info['x'], info['y'])}")
    t.expect((info["width"], info["height"]) == CLIENT, f"client size {CLIENT}, got {info}")
    check_frame_hints(t, x_window)

    # The three commands, where the layout puts them.
    buttons = {b.name: b for b in descendants(window, session.atspi.ROLE_PUSH_BUTTON)}
    for caption, (x, y, w, h) in COMMANDS.items():
        button = buttons.get(caption)
        expected = (ORIGIN[0] + x, ORIGIN[1] + y, w, h)
        t.expect(button is not None and showing(button, session.atspi)
                 and extents(button, session.atspi) == expected,
                 f"command '{caption}' showing at {expected}, got "
                 f"{extents(button, session.atspi) if button else 'no such button'}")

    board = Board(program, window)
    cases.check_dealt(t, board, "first deal")
    t.expect(board.origin == (ORIGIN[0] + 8, ORIGIN[1] + 8), f"the board at client 8,8, got {board.origin}")
    if board.gap is None or board.misplaced:
        return
    session.screenshot("main_window", ORIGIN + CLIENT)
    check_pixels(t, session, board, ORIGIN, "first deal")

    # A neighbour of the gap dragged into it moves there, and the gap takes its old cell.
    neighbour = board.neighbours()[0]
    moved = cases.move_neighbour(t, session, program, window, board, neighbour)
    if moved is None:
        return
    cases.check_swapped(t, board, moved, neighbour)
    cases.check_dealt(t, moved, "after a move")
    session.screenshot("main_window_after_move", ORIGIN + CLIENT)
    check_pixels(t, session, moved, ORIGIN, "after a move")

    # A far tile dragged into the gap stays, a neighbour then moves; and "В ы х о д" ends the program.
    cases.check_far_then_neighbour(t, session, program, window, moved)
    cases.check_exit(t, session, program, window)
    bad = [line for line in program.stderr().splitlines() if "No such slot" in line or "No such signal" in line]
    t.expect(not bad, f"every handler the layouts name is bound: {bad}")


if __name__ == "__main__":
    program_path, out_dir = sys.argv[1], sys.argv[2]
    sys.exit(harness.main(test_main_window, program_path, window_manager=False, out_dir=out_dir))
