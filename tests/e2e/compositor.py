"""The base of the Wayland compositors' tiers: input through the compositor, windows read where it shows them."""
import harness
from cases import check_far_then_neighbour, check_swapped
from harness import BOARD_AT, CELL, Board, Failure, extents, inside, wait_until


class CompositorSession(harness.Session):
    """A session on a compositor (sway, Mutter, KWin) rather than on an X server of the harness's own.

    Every click and drag goes through the compositor's own input device, which the session's _start makes.
    """

    def __init__(self, program, out_dir):
        super().__init__(program, window_manager=False, out_dir=out_dir)
        self.device = None

    def close(self):
        if self.device is not None:
            try:
                self.device.close()
            except Exception:
                pass  # the compositor may be gone already
            self.device = None
        super().close()

    def click(self, point):
        self.device.click(point)

    def drag(self, start, end, steps=6):
        self.device.drag(start, end, steps)


class Shifted:
    """An image of part of the screen, read at screen points."""

    def __init__(self, image, origin):
        self.image, self.origin = image, origin

    def pixel(self, x, y):
        return self.image.pixel(x - self.origin[0], y - self.origin[1])

    def colours(self, box):
        return self.image.colours((box[0] - self.origin[0], box[1] - self.origin[1], box[2], box[3]))


def content(node):
    """Where the window's own surface lies on the screen: x, y, width, height (node in the shape of sway's tree)."""
    rect, inner = node["rect"], node["window_rect"]
    return (rect["x"] + inner["x"], rect["y"] + inner["y"], inner["width"], inner["height"])


class OnScreen:
    """One window of the program as AT-SPI reads it, placed where the compositor shows it.

    On Wayland a client does not know where its windows stand, so what AT-SPI gives is the window's
    own idea of its place; the offset to the screen comes from the compositor. Drags and clicks at
    AT-SPI's points land at the screen's; everything else is the session's.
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


def drop(session, program, main, node, number, timeout=harness.TIMEOUT):
    """Drags tile number into the gap; the board once it moved there, on the screen too, or None when it did not."""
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


def tile_clear_of(view, board, box):
    """The screen point of the first tile's centre (by its cell) that the box does not cover, or None."""
    points = (view.point(board.centre(cell)) for cell in sorted(board.cells.values()))
    return next((point for point in points if not inside(point, box)), None)


def check_moves_on_screen(t, session, program, main, node, board):
    """A neighbour of the gap dragged into it changes places with the gap, on the screen too; a far tile stays."""
    neighbour = board.neighbours()[0]
    moved = drop(session, program, main, node, neighbour)
    if not t.expect(moved is not None, f"tile {neighbour} next to the gap {board.gap} moves into it: {board} -> "
                                       f"{Board(program, main)}, screen {screen_board(session, node)[0]} bare"):
        return
    check_swapped(t, board, moved, neighbour)
    after = check_far_then_neighbour(t, OnScreen(session, main, node), program, main, moved)
    if after is not None:
        t.expect(shows_gap(session, node, after.gap), f"the screen shows the gap at {after.gap}")
