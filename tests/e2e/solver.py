"""A solver for the end-to-end tiers: good enough, not optimal."""
import collections

CELLS = [(c, r) for r in range(1, 5) for c in range(1, 5)]
HOME = {n: ((n - 1) % 4 + 1, (n - 1) // 4 + 1) for n in range(1, 16)}
# Each stage brings its tiles home without disturbing earlier stages, searching only over where its own
# tiles and the gap stand (the other free tiles are alike to it). The spaces stay small (at most a few
# thousand states), so every stage is a plain breadth-first search; a whole deal takes 60 to 110 moves.
STAGES = [(1, 2), (3, 4), (5, 9, 13), (6, 7, 8), (10, 11, 12, 14, 15)]


def solvable(cells, gap):
    """The permutation of the sixteen cells (the gap as tile 16) has the parity of the gap's distance from (4, 4)."""
    order = [CELLS.index(cells[n]) for n in range(1, 16)] + [CELLS.index(gap)]
    inversions = sum(a > b for i, a in enumerate(order) for b in order[i + 1:])
    return inversions % 2 == (8 - gap[0] - gap[1]) % 2


def solve(cells, gap):
    """The tiles to drag, in order, from (number -> cell, gap) to tiles 1-15 home and the gap at (4, 4)."""
    cells, moves, fixed = dict(cells), [], set()
    for index, stage in enumerate(STAGES):
        region = set(CELLS) - fixed
        last = index == len(STAGES) - 1
        start = tuple(cells[n] for n in stage) + (gap,)
        goal = tuple(HOME[n] for n in stage)
        parent, queue, end = {start: None}, collections.deque([start]), None
        while queue:
            state = queue.popleft()
            if state[:-1] == goal and (not last or state[-1] == (4, 4)):
                end = state
                break
            (gc, gr) = hole = state[-1]
            for cell in ((gc + 1, gr), (gc - 1, gr), (gc, gr + 1), (gc, gr - 1)):
                if cell in region:
                    following = tuple(hole if at == cell else at for at in state[:-1]) + (cell,)
                    if following not in parent:
                        parent[following] = state
                        queue.append(following)
        if end is None:
            raise ValueError(f"no way to bring tiles {stage} home from {cells}, gap {gap}")
        path = []
        while end != start:
            path.append(end[-1])
            end = parent[end]
        for cell in reversed(path):  # the gap walks onto cell: the tile standing there is dragged
            number = next(n for n, at in cells.items() if at == cell)
            cells[number], gap = gap, cell
            moves.append(number)
        fixed |= set(goal)
    return moves
