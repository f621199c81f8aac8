"""End to end, under openbox or with no window manager: the box "Победа" opens with its whole frame centred on the screen, and stays put."""
import sys

from Xlib import X

import harness
from accessibility import win
from cases import ok_focused
from harness import CENTRED, SCREEN, buttons, centre, centred, extents, off_centre, wait_until

MAIN, APPLICATION = "Квадрелька", "kvadrelka"


def top_level(x, window_id):
    """The root's child that holds the window: the window manager's frame, or the window itself."""
    window = x.create_resource_object("window", window_id)
    while True:
        parent = window.query_tree().parent
        if parent.id == x.screen().root.id:
            return window.id
        window = parent


def places(x, window_id):
    """Where the top-level window stood, in order, from the root's structure events so far; "map" marks its mapping."""
    seen = []
    while x.pending_events():
        event = x.next_event()
        if getattr(event, "window", None) is None or event.window.id != window_id:
            continue
        if event.type in (X.CreateNotify, X.ConfigureNotify):
            seen.append((event.x, event.y))
        elif event.type == X.MapNotify:
            seen.append("map")
    return seen


def active_with_ok_focused(session, alert):
    return alert.getState().contains(session.atspi.STATE_ACTIVE) and ok_focused(alert, session.atspi)


def test_victory_box(session):
    t = session
    program = session.launch()
    main = program.window(MAIN)
    if session.window_manager:
        session.wait_active(program.x_window(MAIN), "the main window")

    # Every window the root holds reports its moves from here on: the box's frame included.
    x = session.x_display()
    x.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
    x.sync()

    board = win(t, session, program, main)
    if board is None:
        return
    alert = program.window(APPLICATION)
    x_alert = program.x_window(APPLICATION)
    if session.window_manager:
        session.wait_active(x_alert, "the message box")

    mode = "under openbox" if session.window_manager else "with no window manager"
    try:  # a box that moves once it shows is a fault of its own, checked below
        frame = wait_until(lambda: centred(x_alert.frame_box()), "the box's frame to be centred", timeout=2)
    except harness.Failure:
        frame = x_alert.frame_box()
    dx, dy = off_centre(frame)
    print(f"{mode}: frame {frame}, its centre {dx:+.1f}, {dy:+.1f} px from the screen's", flush=True)
    t.expect(abs(dx) <= CENTRED and abs(dy) <= CENTRED,
             f"{mode}: the box's frame {frame} is centred on the {SCREEN} screen within {CENTRED} px, "
             f"off by {dx:+.1f}, {dy:+.1f}")
    if session.window_manager:
        t.expect(frame[3] > x_alert.info()["height"], f"{mode}: the frame measured has a title bar: {frame}")
    session.screenshot("victory_box_" + ("openbox" if session.window_manager else "bare"))

    x.sync()
    moves = places(x, top_level(x, x_alert.id))
    print(f"{mode}: places of the box's top-level window, in order: {moves}", flush=True)
    mapped = moves.index("map") if "map" in moves else None
    t.expect(mapped is not None and mapped > 0 and all(p == moves[mapped - 1] for p in moves[mapped + 1:]),
             f"{mode}: the box does not move once it shows: places of its top-level window {moves}")

    # A press on the main window, which the box blocks, leaves the box in front (and active), where it was.
    x_main = program.x_window(MAIN)
    main_info = x_main.info()
    session.click((main_info["x"] + 30, main_info["y"] + 30))  # on tile (1, 1), clear of the box

    def box_on_top():
        stack = [w.id for w in x.screen().root.query_tree().children]
        return stack.index(top_level(x, x_alert.id)) > stack.index(top_level(x, x_main.id))
    try:
        wait_until(box_on_top, "the box to stay in front of the main window", timeout=2)
        if session.window_manager:
            session.wait_active(x_alert, "the message box, after a press on the main window")
            # The program must take it as active too, or OK goes unfocused and a screen reader hears nothing.
            wait_until(lambda: active_with_ok_focused(session, alert),
                       "the box to be active for the program, its OK focused, after a press on the main window",
                       timeout=2)
    except harness.Failure as failure:
        t.expect(False, f"{mode}: after a press on the main window: {failure}")
    t.expect(x_alert.frame_box() == frame, f"{mode}: the box stays where it was after a press on the main window: "
                                           f"{x_alert.frame_box()}, was {frame}")

    # Its OK closes it, and the program goes on.
    ok = buttons(alert, "OK")
    if t.expect(len(ok) == 1, f"{mode}: the box has one OK"):
        session.click(centre(extents(ok[0], session.atspi)))
        program.window_hidden(APPLICATION)
    t.expect(program.proc.poll() is None, f"{mode}: the program lives on after OK")


if __name__ == "__main__":
    program_path, out_dir, manager = sys.argv[1], sys.argv[2], sys.argv[3]
    sys.exit(harness.main(test_victory_box, program_path, window_manager=manager == "openbox", out_dir=out_dir))
