"""End to end on scaled displays: X11 at 150 % and 200 % (Xft.dpi) under openbox, a Wayland output at scale 2 under
sway. Real drags, the About window, a game won, the box centred, and AT-SPI's places where the screen shows them."""
import os
import subprocess
import sys

import as_user
import cases
import harness
from accessibility import win
from compositor import OnScreen, content
from harness import (BOARD_AT, CELL, CENTRED, SCREEN, Board, Failure, Image, centre, centred, extents, off_centre,
                     press_button, texts, wait_until)
from wayland import Sway, frame

MAIN, ABOUT, APPLICATION = "Квадрелька", "О программе", "kvadrelka"
MAIN_SIZE, ABOUT_SIZE = (216, 283), (218, 62)  # as designed, in Qt's pixels


def scaled(size, scale):
    """Lengths times the scale, rounded as Qt rounds them (half up)."""
    return tuple(int(n * scale + 0.5) for n in size)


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


def check_places(t, what, told, shown):
    print(f"{what}: AT-SPI {told}, on the screen {shown}", flush=True)
    t.expect(told == shown, f"{what}: AT-SPI tells {told}, the screen shows it at {shown}")


def test_x11(session):
    t, atspi, scale = session, session.atspi, session.scale
    percent = f"{round(scale * 100)} %"
    screen = (0, 0) + session.screen
    program, main, x_main = session.launch_active(MAIN)
    shown = x_main.box()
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

    cases.check_far_then_neighbour(t, session, program, main, Board(program, main))

    # The About window, scaled, where AT-SPI says; closed by its button.
    press_button(session, main, ABOUT)
    try:
        about = program.window(ABOUT)
        x_about = program.x_window(ABOUT)
    except Failure as failure:
        t.expect(False, f"{percent}: a click on '{ABOUT}' opens the About window: {failure}")
    else:
        about_shown = x_about.box()
        t.expect(about_shown[2:] == scaled(ABOUT_SIZE, scale), f"{percent}: the About window measures "
                                                               f"{scaled(ABOUT_SIZE, scale)}, got {about_shown[2:]}")
        check_places(t, f"{percent}: the About window", extents(about, atspi), about_shown)
        session.screenshot(f"scaled_x11_{round(scale * 100)}_about", about_shown)
        press_button(session, about, "Хорошо")
        program.window_hidden(ABOUT)

    # A game won by real drags; the box's whole frame centred, and where AT-SPI says.
    if win(t, session, program, main) is None:
        return
    alert = program.window(APPLICATION)
    x_alert = program.x_window(APPLICATION)
    session.wait_active(x_alert, "the message box")
    try:
        wait_until(lambda: centred(x_alert.frame_box(), screen), "the box's frame to be centred", timeout=2)
    except Failure:
        pass
    box = x_alert.frame_box()
    dx, dy = off_centre(box, screen)
    print(f"{percent}: the box's frame {box}, its centre {dx:+.1f}, {dy:+.1f} px from the screen's", flush=True)
    t.expect(abs(dx) <= CENTRED and abs(dy) <= CENTRED,
             f"{percent}: the box's frame {box} is centred on the {session.screen} screen, "
             f"off by {dx:+.1f}, {dy:+.1f}")
    check_places(t, f"{percent}: the box", extents(alert, atspi), x_alert.box())
    labels = texts(alert)
    t.expect(labels == ["Победа"], f"{percent}: the box says 'Победа', got {labels}")
    session.screenshot(f"scaled_x11_{round(scale * 100)}_victory")
    press_button(session, alert, "OK")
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
    main_surface = content(node)
    # On Wayland AT-SPI tells places in the window and the compositor's logical pixels, which Qt's are.
    t.expect(main_surface[2:] == MAIN_SIZE,
             f"{what}: the main window is {MAIN_SIZE} in the layout's pixels, got {main_surface[2:]}")
    told = extents(main, atspi)
    check_places(t, f"{what}: the main window's size", told[2:], main_surface[2:])
    board = Board(program, main)
    if not t.expect(sorted(board.cells) == list(range(1, 16)) and board.gap and not board.misplaced,
                    f"{what}: fifteen tiles of {CELL} pixels on the cells, and a gap: {board}"):
        return
    for number, (c, r) in sorted(board.cells.items()):
        place = (told[0] + BOARD_AT[0] + CELL * (c - 1), told[1] + BOARD_AT[1] + CELL * (r - 1), CELL, CELL)
        t.expect(board.boxes[number] == place, f"{what}: tile {number} at {board.boxes[number]} stands in the "
                                               f"window where it is drawn, {place}")

    # The screen's own pixels, twice as many: the window drawn at full size, a tile where AT-SPI places it.
    image = grab_native(session, main_surface)
    t.expect((image.width, image.height) == scaled(MAIN_SIZE, scale),
             f"{what}: the window takes {scaled(MAIN_SIZE, scale)} of the output's pixels, "
             f"got {image.width}x{image.height}")
    check_drawn(t, image, board, what, round(3 * scale),
                lambda box: (round((box[0] - told[0]) * scale), round((box[1] - told[1]) * scale),
                             round(box[2] * scale), round(box[3] * scale)))
    print(f"{what}: main window {main_surface} in the layout, AT-SPI {told}; tile 1 AT-SPI {board.boxes[1]}, "
          f"on the screen {tuple(board.boxes[1][i] - told[i] + main_surface[i] for i in (0, 1)) + (CELL, CELL)}",
          flush=True)
    session.screenshot("scaled_wayland_start", frame(node))

    view = OnScreen(session, main, node)
    cases.check_far_then_neighbour(t, view, program, main, Board(program, main))

    # The About window, at its designed size in the layout's pixels, twice that in the output's.
    press_button(view, main, ABOUT)
    try:
        about = program.window(ABOUT)
        about_node = session.wait_view(program, ABOUT)
    except Failure as failure:
        t.expect(False, f"{what}: a click on '{ABOUT}' opens the About window: {failure}")
    else:
        about_content = content(about_node)
        t.expect(about_content[2:] == ABOUT_SIZE, f"{what}: the About window is {ABOUT_SIZE} in the layout's pixels, "
                                                  f"got {about_content[2:]}")
        check_places(t, f"{what}: the About window's size", extents(about, atspi)[2:], about_content[2:])
        shot = grab_native(session, about_content)
        t.expect((shot.width, shot.height) == scaled(ABOUT_SIZE, scale),
                 f"{what}: the About window takes {scaled(ABOUT_SIZE, scale)} of the output's pixels")
        session.screenshot("scaled_wayland_about", frame(about_node))
        press_button(OnScreen(session, about, about_node), about, "Хорошо")
        wait_until(lambda: session.view(program, ABOUT) is None, "the About window to close")

    node = session.view(program, MAIN)
    if win(t, OnScreen(session, main, node), program, main) is None:
        return
    alert = program.window(APPLICATION)
    box = session.wait_view(program, APPLICATION)
    # The compositor places every window on Wayland; sway centres the box's surface, its title bar above it.
    surface = content(box)
    dx, dy = off_centre(surface)
    print(f"{what}: the box's surface {surface} in the layout (frame {frame(box)}), its centre "
          f"{dx:+.1f}, {dy:+.1f} px from the output's; AT-SPI {extents(alert, atspi)}", flush=True)
    t.expect(abs(dx) <= CENTRED and abs(dy) <= CENTRED,
             f"{what}: the box {surface} is centred on the {SCREEN} layout, off by {dx:+.1f}, {dy:+.1f}")
    check_places(t, f"{what}: the box's size", extents(alert, atspi)[2:], content(box)[2:])
    session.screenshot("scaled_wayland_victory", (0, 0) + SCREEN)
    press_button(OnScreen(session, alert, box), alert, "OK")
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
    sys.exit(as_user.main(test_wayland, program_path, out, lambda program, shots: Sway(program, shots, False, scale),
                          "sway", x11=False))
