"""End to end on two monitors (Xorg's dummy driver) under openbox: the About window comes onto the main window's monitor, and "Победа" opens centred on it."""
import sys

import harness
from accessibility import win
from harness import CENTRED, centred, off_centre, press_button, wait_until

MAIN, ABOUT, APPLICATION = "Квадрелька", "О программе", "kvadrelka"
SCREENS = [(0, 0, 1024, 768), (1024, 128, 1280, 1024)]  # side by side, the second one larger and lower
MAIN_ORIGIN, ABOUT_ORIGIN = (319, 194), (415, 252)  # where the windows were designed, on the first


def on(index, place):
    """A place given relative to a monitor's top-left corner, on the whole screen."""
    return (SCREENS[index][0] + place[0], SCREENS[index][1] + place[1])


def move_main(t, session, x_main, to):
    """Drags the main window by its title bar until its frame's corner is at `to`; it stays active."""
    frame = x_main.frame_origin()
    grip = x_main.title_bar()
    session.drag(grip, (grip[0] + to[0] - frame[0], grip[1] + to[1] - frame[1]), steps=12)
    wait_until(lambda: x_main.frame_origin() == to, f"the main window to be dragged to {to}")
    session.wait_active(x_main, "the main window")


def show_about(t, session, program, main, expected, caption, when, shot=None):
    """Presses "О программе", checks where the window's frame shows, and closes it again by its button."""
    press_button(session, main, ABOUT)
    about = program.window(ABOUT)
    x_about = program.x_window(ABOUT)
    session.wait_active(x_about, "the About window")
    place = x_about.frame_origin()
    print(f"{when}: the About window's frame at {place}", flush=True)
    t.expect(place == expected, f"{when}: the About window's frame at {expected}, got {place}")
    if shot:
        session.screenshot(*shot)
    press_button(session, about, caption)
    program.window_hidden(ABOUT)


def test_screens(session):
    t = session
    program, main, x_main = session.launch_active(MAIN)
    t.expect(x_main.frame_origin() == MAIN_ORIGIN, f"the main window opens at {MAIN_ORIGIN} on the first monitor, "
                                                   f"got {x_main.frame_origin()}")

    # Shown for the first time while the main window lies on the second monitor, the About window
    # comes to the place it was designed for, relative to that monitor, frame and all; and again at
    # its next showing there.
    move_main(t, session, x_main, on(1, MAIN_ORIGIN))
    show_about(t, session, program, main, on(1, ABOUT_ORIGIN), "Хорошо", "first showing, main window on monitor 2",
               shot=("two_monitors_about", (SCREENS[1][0], SCREENS[1][1], 800, 600)))
    show_about(t, session, program, main, on(1, ABOUT_ORIGIN), "Здорово", "second showing, main window on monitor 2")

    # Back on the first monitor, it comes back to where it was designed.
    move_main(t, session, x_main, MAIN_ORIGIN)
    show_about(t, session, program, main, ABOUT_ORIGIN, "Плохо", "third showing, main window on monitor 1")
    move_main(t, session, x_main, on(1, MAIN_ORIGIN))

    # The box opens with its whole frame centred on the main window's monitor.
    if win(t, session, program, main) is None:
        return
    x_alert = program.x_window(APPLICATION)
    session.wait_active(x_alert, "the message box")
    try:
        wait_until(lambda: centred(x_alert.frame_box(), SCREENS[1]), "the box to be centred on monitor 2", timeout=2)
    except harness.Failure:
        pass
    frame = x_alert.frame_box()
    dx, dy = off_centre(frame, SCREENS[1])
    print(f"the box's frame {frame}: its centre {dx:+.1f}, {dy:+.1f} px from monitor 2's", flush=True)
    t.expect(abs(dx) <= CENTRED and abs(dy) <= CENTRED,
             f"the box's frame centred on monitor 2 within {CENTRED} px, off by {dx}, {dy}")
    session.screenshot("two_monitors_victory", SCREENS[1])
    session.key("Return")
    program.window_hidden(APPLICATION)


if __name__ == "__main__":
    program_path, out_dir = sys.argv[1], sys.argv[2]
    sys.exit(harness.main(test_screens, program_path, window_manager=True, out_dir=out_dir, screens=SCREENS))
