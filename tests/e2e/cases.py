"""The cases every desktop's tier runs alike, through a view: clicks and drags at AT-SPI's points on its screen.

A view is the session itself where AT-SPI's points are the screen's (X11), or a window placed on a compositor's
screen (compositor.OnScreen); it clicks and drags with the desktop's own input.
"""
from harness import Board, Failure, buttons, press_button, wait_until


def board_once(program, window, condition):
    """For wait_until: the board as it stands, once condition holds for it."""
    def read():
        board = Board(program, window)
        return board if condition(board) else None
    return read


def whole(board):
    """Tiles 1 to 15 showing, each whole on a cell, tile 16 hidden, one cell free."""
    return (sorted(board.cells) == list(range(1, 16)) and board.hidden == [16] and not board.misplaced
            and board.gap is not None)


def check_dealt(t, board, when):
    """Tiles 1 to 15 showing, each whole on a cell, tile 16 hidden, one cell free; whether all of it holds."""
    dealt = t.expect(sorted(board.cells) == list(range(1, 16)) and board.hidden == [16],
                     f"{when}: tiles 1-15 showing and 16 hidden, got showing {sorted(board.cells)}, "
                     f"hidden {board.hidden}")
    placed = t.expect(not board.misplaced, f"{when}: every tile 50x50 on a cell, these are not: {board.misplaced}")
    gap = t.expect(board.gap is not None, f"{when}: the fifteen tiles leave exactly one cell free: {board}")
    return dealt and placed and gap


def move_neighbour(t, view, program, main, board, number):
    """Drags tile number, a neighbour of the gap, into it; the board once the tile has landed there, else None."""
    start, gap = board.cells[number], board.gap
    view.drag(board.centre(start), board.centre(gap))
    try:
        return wait_until(board_once(program, main, lambda b: b.cells.get(number) == gap),
                          f"tile {number} to move from {start} into the gap {gap}")
    except Failure as failure:
        t.expect(False, f"{failure}; board now {Board(program, main)}")
        return None


def check_swapped(t, before, after, number):
    """Tile number and the gap changed places, and nothing else moved."""
    t.expect(after.gap == before.cells[number] and {n: c for n, c in after.cells.items() if n != number}
             == {n: c for n, c in before.cells.items() if n != number},
             f"tile {number} and the gap change places, nothing else moves: {before} -> {after}")


def check_far_then_neighbour(t, view, program, main, board):
    """A tile far from the gap dragged into it stays; a neighbour of the gap dragged next moves in alone.

    The far tile's drag is handled before the neighbour's that follows it: once the board has changed,
    the far one has surely been seen. Gives the board after both, or None when it never changed.
    """
    far, neighbour = board.farthest(), board.neighbours()[0]
    view.drag(board.centre(board.cells[far]), board.centre(board.gap))
    view.drag(board.centre(board.cells[neighbour]), board.centre(board.gap))
    try:
        after = wait_until(board_once(program, main, lambda b: b.cells != board.cells),
                           "the board to change after two drags")
    except Failure as failure:
        t.expect(False, f"{failure}; board {board}")
        return None
    t.expect(after.cells[far] == board.cells[far],
             f"tile {far} at {board.cells[far]}, far from the gap {board.gap}, stays: {board} -> {after}")
    t.expect(after.cells[neighbour] == board.gap and after.gap == board.cells[neighbour]
             and all(after.cells[n] == board.cells[n] for n in after.cells if n != neighbour),
             f"after a refused drag, tile {neighbour} still moves into the gap, alone: {board} -> {after}")
    return after


def ok_focused(alert, atspi):
    """The box has one OK, and it has the keyboard focus."""
    ok = buttons(alert, "OK")
    return len(ok) == 1 and ok[0].getState().contains(atspi.STATE_FOCUSED)


def check_exit(t, view, program, main, what=""):
    """'В ы х о д' ends the program normally; what says where, in the message."""
    press_button(view, main, "Выход")
    status = program.wait_exit()
    t.expect(status == 0, f"{what}'В ы х о д' ends the program with status 0, got {status}")
