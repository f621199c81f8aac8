"""End to end on scaled displays: X11 at 150 % and 200 % (Xft.dpi) under openbox, a Wayland output at scale 2 under
sway. Real drags, the About window, a game won, the box centred, and AT-SPI's places where the screen shows them."""
import os
import subprocess
import sys

import harness
import wayland
from accessibility import win
from harness import SCREEN, Board, Failure, Image, centre, descendants, extents, showing, wait_until
from victory_box import frame_box

MAIN, ABOUT, APPLICATION = "Квадрелька", "О программе", "kvadrelka"
MAIN_SIZE, ABOUT_SIZE = (216, 283), (218, 62)  # as designed, in Qt's pixels
BOARD_AT, CELL = (8, 8), harness.CELL  # the board panel's corner in the main window, a cell
TOLERANCE = 2  # pixels between the box's frame's centre and the screen's


def scaled(size, scale):
    """Lengths times the scale, rounded as Qt rounds them (half up)."""
    return tuple(int(n * scale + 0.5) for n in size)


def offset(frame, screen):
    """How far the frame's centre lies from the screen's, right and down."""
    return ((frame[0] * 2 + frame[2] - screen[0]) / 2, (frame[1] * 2 + frame[3] - screen[1]) / 2)


# ---- what the screen shows ---------------------------------------------------------------------------

def uniform(image, box):
    """The one colour of the box on the image, or None when it holds more than one."""
    colours = image.colours(box)
    return colours.pop() if len(colours) == 1 else None


def inset(box, by):
    return (box[0] + by, box[1] + by, box[2] - 2 * by, box[3] - 2 * by)


def check_drawn(t, image, board, what, margin, place=lambda box: box):
    """The gap's cell as AT-SPI places it shows the panel bare on the image, every tile's cell something drawn.

    place() takes AT-SPI's boxes to the image's pixels. The margin keeps the bare cell clear of the panel's
    frame: a gap read a few pixels off would take in the frame of the tile beside it.
    """
    gap = inset(place(board.box(board.gap)), margin)
    t.expect(uniform(image, gap) is not None, f"{what}: the gap's cell {place(board.box(board.gap))} shows bare "
                                              f"on the screen, got {len(image.colours(gap))} colours")
    drawn = [n for n, box in board.boxes.items() if uniform(image, inset(place(box), margin)) is None]
    t.expect(sorted(drawn) == list(range(1, 16)), f"{what}: the screen draws a tile where AT-SPI places each "
                                                  f"of the fifteen, drawn at {sorted(drawn)}")


def check_moves(t, session, program, main, drag):
    """A tile far from the gap dragged into it stays; a neighbour of the gap dragged next moves in alone.

    The far tile's drag is handled before the neighbour's that follows it: once the board has changed,
    the far one has surely been seen.
    """
    board = Board(program, main)
    far, neighbour = board.farthest(), board.neighbours()[0]
    drag(board.centre(board.cells[far]), board.centre(board.gap))
    drag(board.centre(board.cells[neighbour]), board.centre(board.gap))
    try:
        after = wait_until(lambda: (lambda now: now if now.cells != board.cells else None)(Board(program, main)),
                           "the board to change after two drags")
    except Failure as failure:
        t.expect(False, f"{failure}: {board}")
        return
    t.expect(after.cells[neighbour] == board.gap and after.gap == board.cells[neighbour]
             and all(after.cells[n] == board.cells[n] for n in after.cells if n != neighbour),
             f"tile {far} far from the gap stays, then tile {neighbour} and the gap change places, nothing else "
             f"moves: {board} -> {after}")


def button(accessible, atspi, caption):
    found = [b for b in descendants(accessible, atspi.ROLE_PUSH_BUTTON) if b.name == caption]
    if not found:
        raise Failure(f"no button '{caption}' in '{accessible.name}'")
    return found[0]


# ---- X11: Xft.dpi under openbox ---------------------------------------------------------------------

class ScaledX11(harness.Session):
    """An X session under openbox whose resources say Xft.dpi = 96 x scale, as desktops set it for a scaled display."""

    def __init__(self, program, out_dir, scale):
        super().__init__(program, window_manager=True, out_dir=out_dir)
        self.scale = scale
        self.cell = round(CELL * scale)
        self.screen = scaled(SCREEN, scale)  # a display of as many of Qt's pixels as the others

    def _start(self):
        super()._start()
        subprocess.run(["xrdb", "-merge"], input=f"Xft.dpi: {round(96 * self.scale)}\n", text=True,
                       capture_output=True, timeout=harness.TIMEOUT, check=True)


def x_box(x_window):
    info = x_window.info()
    return (info["x"], info["y"], info["width"], info["height"])


def check_places(t, what, told, shown):
    print(f"{what}: AT-SPI {told}, on the screen {shown}", flush=True)
    t.expect(told == shown, f"{what}: AT-SPI tells {told}, the screen shows it at {shown}")


def test_x11(session):
    t, atspi, scale = session, session.atspi, session.scale
    percent = f"{round(scale * 100)} %"
    program = session.launch()
    main = program.window(MAIN)
    x_main = program.x_window(MAIN)
    session.wait_active(x_main, "the main window")
    shown = x_box(x_main)
    t.expect(shown[2:] == scaled(MAIN_SIZE, scale), f"{percent}: the main window measures "
                                                    f"{scaled(MAIN_SIZE, scale)}, got {shown[2:]}")
    check_places(t, f"{percent}: the main window", extents(main, atspi), shown)

    # The tiles where the window draws them: each cell its place in the window times the scale, and the
    # screen shows a tile there (the gap bare).
    board = Board(program, main)
    if not t.expect(sorted(board.cells) == list(range(1, 16)) and board.gap and not board.misplaced,
                    f"{percent}: fifteen tiles of {session.cell} pixels on the cells, and a gap: {board}"):
        return
    for number, (c, r) in sorted(board.cells.items()):
        corner = scaled((BOARD_AT[0] + CELL * (c - 1), BOARD_AT[1] + CELL * (r - 1)), scale)
        place = (shown[0] + corner[0], shown[1] + corner[1], session.cell, session.cell)
        if number == 1:
            check_places(t, f"{percent}: tile 1", board.boxes[1], place)
        else:
            t.expect(board.boxes[number] == place, f"{percent}: tile {number} at {board.boxes[number]} "
                                                   f"stands where the window draws it, {place}")
    check_drawn(t, session.grab(), board, percent, round(3 * scale))
    session.screenshot(f"scaled_x11_{round(scale * 100)}_start", shown)

    # A point on the screen finds what shows there: the tile under its centre, not one a scale away.
    number = board.neighbours()[0]
    point = centre(board.boxes[number])
    found = main.queryComponent().getAccessibleAtPoint(point[0], point[1], atspi.DESKTOP_COORDS)
    t.expect(found is not None and found.name == str(number),
             f"{percent}: AT-SPI finds tile {number} at {point}, got {found.name if found else None}")

    check_moves(t, session, program, main, session.drag)

    # The About window, scaled, where AT-SPI says; closed by its button.
    session.click(centre(extents(button(main, atspi, ABOUT), atspi)))
    try:
        about = program.window(ABOUT)
        x_about = program.x_window(ABOUT)
    except Failure as failure:
        t.expect(False, f"{percent}: a click on '{ABOUT}' opens the About window: {failure}")
    else:
        about_shown = x_box(x_about)
        t.expect(about_shown[2:] == scaled(ABOUT_SIZE, scale), f"{percent}: the About window measures "
                                                               f"{scaled(ABOUT_SIZE, scale)}, got {about_shown[2:]}")
        check_places(t, f"{percent}: the About window", extents(about, atspi), about_shown)
        session.screenshot(f"scaled_x11_{round(scale * 100)}_about", about_shown)
        session.click(centre(extents(button(about, atspi, "Хорошо"), atspi)))
        program.window_hidden(ABOUT)

    # A game won by real drags; the box's whole frame centred, and where AT-SPI says.
    if win(t, session, program, main) is None:
        return
    alert = program.window(APPLICATION)
    x_alert = program.x_window(APPLICATION)
    session.wait_active(x_alert, "the message box")
    try:
        wait_until(lambda: all(abs(d) <= TOLERANCE for d in offset(frame_box(x_alert), session.screen)),
                   "the box's frame to be centred", timeout=2)
    except Failure:
        pass
    frame = frame_box(x_alert)
    dx, dy = offset(frame, session.screen)
    print(f"{percent}: the box's frame {frame}, its centre {dx:+.1f}, {dy:+.1f} px from the screen's", flush=True)
    t.expect(abs(dx) <= TOLERANCE and abs(dy) <= TOLERANCE,
             f"{percent}: the box's frame {frame} is centred on the {session.screen} screen, "
             f"off by {dx:+.1f}, {dy:+.1f}")
    check_places(t, f"{percent}: the box", extents(alert, atspi), x_box(x_alert))
    labels = [label.name for label in descendants(alert, atspi.ROLE_LABEL) if showing(label, atspi) and label.name]
    t.expect(labels == ["Победа"], f"{percent}: the box says 'Победа', got {labels}")
    session.screenshot(f"scaled_x11_{round(scale * 100)}_victory")
    session.click(centre(extents(button(alert, atspi, "OK"), atspi)))
    program.window_hidden(APPLICATION)
    t.expect(program.proc.poll() is None, f"{percent}: the program lives on after the box's OK")


# ---- Wayland: an output at scale 2 under sway ---------------------------------------------------------

def grab_native(session, box):
    """The box of the screen (in the layout's logical pixels) as the output's own pixels show it."""
    data = subprocess.run(["grim", "-g", f"{box[0]},{box[1]} {box[2]}x{box[3]}", "-s", str(session.scale),
                           "-t", "ppm", "-"], capture_output=True, timeout=harness.TIMEOUT, check=True).stdout
    return Image.from_ppm(data)


def test_wayland(session):
    t, atspi, scale = session, session.atspi, session.scale
    what = f"Wayland at scale {scale}"
    program = session.launch("wayland")
    main = program.window(MAIN)
    node = session.wait_view(program, MAIN)
    content = wayland.content(node)
    # On Wayland AT-SPI tells places in the window and the compositor's logical pixels, which Qt's are.
    t.expect(content[2:] == MAIN_SIZE, f"{what}: the main window is {MAIN_SIZE} in the layout's pixels, "
                                       f"got {content[2:]}")
    told = extents(main, atspi)
    check_places(t, f"{what}: the main window's size", told[2:], content[2:])
    board = Board(program, main)
    if not t.expect(sorted(board.cells) == list(range(1, 16)) and board.gap and not board.misplaced,
                    f"{what}: fifteen tiles of {CELL} pixels on the cells, and a gap: {board}"):
        return
    for number, (c, r) in sorted(board.cells.items()):
        place = (told[0] + BOARD_AT[0] + CELL * (c - 1), told[1] + BOARD_AT[1] + CELL * (r - 1), CELL, CELL)
        t.expect(board.boxes[number] == place, f"{what}: tile {number} at {board.boxes[number]} stands in the "
                                               f"window where it is drawn, {place}")

    # The screen's own pixels, twice as many: the window drawn at full size, a tile where AT-SPI places it.
    image = grab_native(session, content)
    t.expect((image.width, image.height) == scaled(MAIN_SIZE, scale),
             f"{what}: the window takes {scaled(MAIN_SIZE, scale)} of the output's pixels, "
             f"got {image.width}x{image.height}")
    check_drawn(t, image, board, what, round(3 * scale),
                lambda box: (round((box[0] - told[0]) * scale), round((box[1] - told[1]) * scale),
                             round(box[2] * scale), round(box[3] * scale)))
    print(f"{what}: main window {content} in the layout, AT-SPI {told}; tile 1 AT-SPI {board.boxes[1]}, "
          f"on the screen {tuple(board.boxes[1][i] - told[i] + content[i] for i in (0, 1)) + (CELL, CELL)}",
          flush=True)
    session.screenshot("scaled_wayland_start", wayland.frame(node))

    view = wayland.OnScreen(session, main, node)
    check_moves(t, session, program, main, view.drag)

    # The About window, at its designed size in the layout's pixels, twice that in the output's.
    view.click(centre(extents(button(main, atspi, ABOUT), atspi)))
    try:
        about = program.window(ABOUT)
        about_node = session.wait_view(program, ABOUT)
    except Failure as failure:
        t.expect(False, f"{what}: a click on '{ABOUT}' opens the About window: {failure}")
    else:
        about_content = wayland.content(about_node)
        t.expect(about_content[2:] == ABOUT_SIZE, f"{what}: the About window is {ABOUT_SIZE} in the layout's pixels, "
                                                  f"got {about_content[2:]}")
        check_places(t, f"{what}: the About window's size", extents(about, atspi)[2:], about_content[2:])
        shot = grab_native(session, about_content)
        t.expect((shot.width, shot.height) == scaled(ABOUT_SIZE, scale),
                 f"{what}: the About window takes {scaled(ABOUT_SIZE, scale)} of the output's pixels")
        session.screenshot("scaled_wayland_about", wayland.frame(about_node))
        wayland.OnScreen(session, about, about_node).click(centre(extents(button(about, atspi, "Хорошо"), atspi)))
        wait_until(lambda: session.view(program, ABOUT) is None, "the About window to close")

    node = session.view(program, MAIN)
    if win(t, wayland.OnScreen(session, main, node), program, main) is None:
        return
    alert = program.window(APPLICATION)
    box = session.wait_view(program, APPLICATION)
    # The compositor places every window on Wayland; sway centres the box's surface, its title bar above it.
    surface = wayland.content(box)
    dx, dy = offset(surface, SCREEN)
    print(f"{what}: the box's surface {surface} in the layout (frame {wayland.frame(box)}), its centre "
          f"{dx:+.1f}, {dy:+.1f} px from the output's; AT-SPI {extents(alert, atspi)}", flush=True)
    t.expect(abs(dx) <= TOLERANCE and abs(dy) <= TOLERANCE,
             f"{what}: the box {surface} is centred on the {SCREEN} layout, off by {dx:+.1f}, {dy:+.1f}")
    check_places(t, f"{what}: the box's size", extents(alert, atspi)[2:], wayland.content(box)[2:])
    session.screenshot("scaled_wayland_victory", (0, 0) + SCREEN)
    wayland.OnScreen(session, alert, box).click(centre(extents(button(alert, atspi, "OK"), atspi)))
    try:
        wait_until(lambda: session.view(program, APPLICATION) is None, "the box to close by its OK")
    except Failure as failure:
        t.expect(False, f"{what}: {failure}")
    t.expect(program.proc.poll() is None, f"{what}: the program lives on after the box's OK")


if __name__ == "__main__":
    program_path, out_dir, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    out = os.path.join(out_dir, f"scaled_{mode}")
    if mode.startswith("x11_"):
        scale = int(mode[len("x11_"):]) / 100
        sys.exit(harness.run_in(lambda: ScaledX11(program_path, out, scale), test_x11, 90, "openbox"))
    scale = int(mode[len("wayland_"):])
    sys.exit(wayland.main(test_wayland, program_path, out,
                          lambda program, shots: wayland.Sway(program, shots, False, scale), x11=False))
