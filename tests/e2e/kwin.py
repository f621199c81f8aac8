"""End to end under KDE Plasma's KWin: on Wayland (the program through XWayland, and natively), and KWin's X11
session on Xvfb; real input, read back through X11, AT-SPI and KWin's own scripting and screenshots."""
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import time

import as_user
import cases
import harness
from about_window import above, check_placed, frames_box
from accessibility import win
from compositor import (CompositorSession, OnScreen, Shifted, check_moves_on_screen, screen_board, shows_gap,
                        tile_clear_of)
from fake_input import KEY_ENTER, FakeInput, FakeTouch
from harness import (SCREEN, Board, Failure, button, captions, centre, centred, extents, off_centre, press_button,
                     wait_ready, wait_until)

KWIN_WAYLAND = "/usr/bin/kwin_wayland"
PR_SET_DUMPABLE = 4


def _dbus_call(destination, path, method, *args):
    """One D-Bus call on the session bus, its reply as dbus-send prints it."""
    return harness.run("dbus-send", "--session", "--print-reply", f"--dest={destination}", path, method, *args)


def kwin_ready():
    """KWin has put its interface on the bus, which it does once its workspace is up."""
    reply = _dbus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                       "string:org.kde.KWin")
    return "boolean true" in reply


class KWinScripts:
    """What KWin itself knows of its windows, asked through its scripting interface.

    A script prints one line of JSON, marked so it is found in KWin's log among everything else.
    """

    def __init__(self, session, log_name):
        self.session, self.log_name, self.count = session, log_name, 0

    def windows(self):
        """Every window KWin manages: caption, PID, frame and client geometry, skipTaskbar, whether it is active,
        and its place in the stacking order (bottom first)."""
        self.count += 1
        marker = f"kvadrelka-windows-{self.count}"
        script = os.path.join(self.session._tmp, f"{marker}.js")
        with open(script, "w") as f:
            f.write("const all = workspace.windowList ? workspace.windowList() : workspace.clientList();\n"
                    "const active = workspace.activeWindow !== undefined ? workspace.activeWindow"
                    " : workspace.activeClient;\n"
                    # KWin 5 has no client geometry (the buffer's is the same with KWin's frames) and gives
                    # each window its place in the stacking order; KWin 6 gives the order as a list.
                    "const stack = workspace.stackingOrder || [];\n"
                    "print('" + marker + " ' + JSON.stringify(all.map(w => {\n"
                    "  const client = w.clientGeometry || w.bufferGeometry;\n"
                    "  return {caption: w.caption, pid: w.pid, skipTaskbar: w.skipTaskbar, active: w === active,\n"
                    "          stacked: typeof w.stackingOrder == 'number' ? w.stackingOrder : stack.indexOf(w),\n"
                    "          x: w.frameGeometry.x, y: w.frameGeometry.y, width: w.frameGeometry.width,\n"
                    "          height: w.frameGeometry.height,\n"
                    "          client: [client.x, client.y, client.width, client.height]};\n"
                    "})));\n")
        reply = _dbus_call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.loadScript",
                           f"string:{script}", f"string:{marker}")
        number = re.search(r"int32 (-?\d+)", reply)
        if not number or int(number.group(1)) < 0:
            raise Failure(f"KWin did not load the script: {reply}")
        for path in (f"/Scripting/Script{number.group(1)}", f"/{number.group(1)}"):  # KWin 6, KWin 5
            run = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", path,
                                  "org.kde.kwin.Script.run"], capture_output=True, timeout=harness.TIMEOUT)
            if run.returncode == 0:
                break

        def printed():
            found = re.search(marker + r" (\[.*\])", self.session.log_text(self.log_name))
            return (json.loads(found.group(1)),) if found else None  # printed, if with no window at all
        try:
            return wait_until(printed, "KWin's script to print its windows")[0]
        finally:
            _dbus_call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.unloadScript", f"string:{marker}")

    def window(self, program, caption):
        found = [w for w in self.windows() if w["pid"] == program.pid and w["caption"] == caption]
        return found[0] if found else None


class KWinWayland(CompositorSession):
    """kwin_wayland on a virtual output with XWayland, a session bus, and the programs started in them.

    Real input comes through KWin's fake-input protocol: its pointer and keys, or (touch) a finger alone on a
    touch screen. X11 clients are read with X's own tools on XWayland's display, and KWin's view of every window
    through its scripting interface.
    """
    log_name = "kwin"
    touch = False

    def __init__(self, program, out_dir):
        super().__init__(program, out_dir)
        self.kwin = KWinScripts(self, self.log_name)

    def _start(self):
        runtime = self._new_home()
        self._start_bus()  # KWin puts its interfaces there
        # Debian gives kwin_wayland a file capability, which a container may refuse to exec: a plain copy runs.
        binary = os.path.join(self._tmp, "kwin_wayland")
        shutil.copy(KWIN_WAYLAND, binary)
        # KWin starts the programs it is given once XWayland is up, with DISPLAY set to XWayland's.
        display_file = os.path.join(self._tmp, "display")
        reporter = os.path.join(self._tmp, "report-display")
        with open(reporter, "w") as f:
            f.write(f"#!/bin/sh\nprintf %s \"$DISPLAY\" > {display_file}.part\nmv {display_file}.part {display_file}\n")
        os.chmod(reporter, 0o755)
        socket = "wayland-kvadrelka"
        # Any client may use the fake input device and take screenshots. (KWin composites with OpenGL, on the
        # processor here: its QPainter compositor would be cheaper but has no screenshot interface.)
        # Without the parts of a desktop session a test has no use for, as far as this KWin offers to leave them.
        offered = subprocess.run([binary, "--help"], capture_output=True, text=True, timeout=harness.TIMEOUT).stdout
        spared = [option for option in ("--no-lockscreen", "--no-global-shortcuts", "--no-kactivities")
                  if option in offered]
        kwin = self._spawn([binary, "--virtual", "--xwayland", "--socket", socket, "--width", str(SCREEN[0]),
                            "--height", str(SCREEN[1]), *spared, reporter], self.log_name,
                           env=dict(self.env, KWIN_WAYLAND_NO_PERMISSION_CHECKS="1",
                                    KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1",
                                    QT_LOGGING_RULES="kwin_scripting=true"))

        def ready():
            if kwin.poll() is not None:
                raise Failure(f"kwin_wayland exited with {kwin.returncode}: {self.log_text(self.log_name)[-2000:]}")
            return os.path.exists(os.path.join(runtime, socket)) and os.path.exists(display_file) and kwin_ready()
        wait_ready(ready, "KWin and XWayland to listen")
        with open(display_file) as f:
            self.env["DISPLAY"] = f.read()
        self.env["WAYLAND_DISPLAY"] = socket
        os.environ.update(self.env)
        # KWin lets a client use fake input once it knows the client's program from /proc/PID/exe, which
        # a process that changed its user from root hides until it says it may be read again.
        harness.prctl(PR_SET_DUMPABLE, 1)
        self.device = (FakeTouch if self.touch else FakeInput)(os.path.join(runtime, socket))
        self.device.move(SCREEN[0] - 1, SCREEN[1] - 1)  # the pointer out of every window's way (a finger: no-op)
        print(f"KWin offers fake input version {self.device.offered}", flush=True)
        self._load_atspi()

    def launch(self, platform="xcb"):
        # By touch Qt names each touch point it makes mouse events of.
        return super().launch(platform, {"QT_LOGGING_RULES": "qt.pointer.dispatch=true"} if self.touch else None)

    def key(self, keys):
        self.device.key({"Return": KEY_ENTER}[keys])

    # XWayland is rootless: its root window holds no picture. KWin's own screenshot interface gives the screen,
    # where KWin composites with OpenGL: KWin 6's virtual output does so only on a GPU, and elsewhere paints
    # without OpenGL and offers no screenshots. There the tests read the board through AT-SPI alone.

    @property
    def sees_screen(self):
        if getattr(self, "_sees_screen", None) is None:
            from gi.repository import GLib
            try:
                kwin_screenshot((0, 0, 1, 1))
                self._sees_screen = True
            except GLib.Error as error:
                if "UnknownObject" not in str(error):
                    raise
                self._sees_screen = False
                print("KWin offers no screenshots here (it composites without OpenGL): the screen's pixels "
                      "go unchecked, the board is read through AT-SPI", flush=True)
        return self._sees_screen

    def grab(self, box=None):
        """The screen, or the box of it, as an RGB image; points in it stay the screen's."""
        box = box or (0, 0) + SCREEN
        return Shifted(kwin_screenshot(box), box[:2])

    def screenshot(self, name, box=None):
        if not self.sees_screen:
            return None
        box = box or (0, 0) + SCREEN
        image = kwin_screenshot(box)
        os.makedirs(self.out_dir, exist_ok=True)
        path = os.path.join(self.out_dir, name + ".png")
        subprocess.run(["convert", "-size", f"{image.width}x{image.height}", "-depth", "8", "rgb:-", path],
                       input=image.pixels, capture_output=True, timeout=harness.TIMEOUT, check=True)
        return path


class KWinWaylandTouch(KWinWayland):
    """The same session with a finger alone for input: KWin's fake input device as a touch screen."""
    touch = True


def kwin_screenshot(box):
    """The box of the screen as KWin draws it, through org.kde.KWin.ScreenShot2, which writes the pixels to a pipe."""
    from gi.repository import Gio, GLib
    read_end, write_end = os.pipe()
    chunks = []
    # KWin writes from a thread of its own, and may write before it answers: the pipe is read meanwhile.
    reader = threading.Thread(target=lambda: chunks.extend(iter(lambda: os.read(read_end, 1 << 16), b"")),
                              daemon=True)
    reader.start()
    try:
        fds = Gio.UnixFDList.new_from_array([write_end])  # the list owns the write end from here
        try:
            reply, _ = Gio.bus_get_sync(Gio.BusType.SESSION, None).call_with_unix_fd_list_sync(
                "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
                GLib.Variant("(iiuua{sv}h)", (box[0], box[1], box[2], box[3], {}, 0)), GLib.VariantType("(a{sv})"),
                Gio.DBusCallFlags.NONE, int(harness.TIMEOUT * 1000), fds, None)
        finally:
            for fd in fds.steal_fds():
                os.close(fd)  # KWin's copy is then the last write end: the reader sees where the pixels end
        reader.join(harness.TIMEOUT)
        if reader.is_alive():
            raise Failure("KWin did not finish writing the screenshot")
    finally:
        if not reader.is_alive():
            os.close(read_end)
    meta = reply.unpack()[0]
    width, height, stride = meta["width"], meta["height"], meta["stride"]
    data = b"".join(chunks)
    rows = b"".join(data[row * stride:row * stride + width * 4] for row in range(height))
    pixels = bytearray(width * height * 3)
    pixels[0::3], pixels[1::3], pixels[2::3] = rows[2::4], rows[1::4], rows[0::4]  # B, G, R, A in memory
    return harness.Image(width, height, bytes(pixels))


class KWinX11(harness.Session):
    """Xvfb with kwin_x11 as its window manager (Plasma's X11 session), a session bus, the programs; xdotool input."""
    log_name = "kwin"
    touch = False

    def __init__(self, program, out_dir):
        super().__init__(program, window_manager=False, out_dir=out_dir)
        self.kwin = KWinScripts(self, self.log_name)

    def _start(self):
        super()._start()  # Xvfb, the bus, AT-SPI; no openbox
        # Without compositing, which changes nothing of placement or focus and costs the processor much here.
        kwin = self._spawn(["kwin_x11"], self.log_name,
                           env=dict(self.env, KWIN_COMPOSE="N", QT_LOGGING_RULES="kwin_scripting=true"))

        def ready():
            if kwin.poll() is not None:
                raise Failure(f"kwin_x11 exited with {kwin.returncode}: {self.log_text(self.log_name)[-2000:]}")
            return "window id #" in self.root_property("_NET_SUPPORTING_WM_CHECK") and kwin_ready()
        wait_ready(ready, "KWin to manage the screen")


# ---- the cases ---------------------------------------------------------------------------------------

MAIN, ABOUT, APPLICATION = "Квадрелька", "О программе", "kvadrelka"
MAIN_ORIGIN, MAIN_CLIENT = (319, 194), (216, 283)
ABOUT_ORIGIN, ABOUT_CLIENT = (415, 252), (218, 62)
CENTRED_FOR = 2.0  # seconds the box's frame is watched after it shows


def check_start(t, session, program):
    """The main window maps at its designed place, active, with fifteen tiles and a gap on the board."""
    main = program.window(MAIN)
    x_main = program.x_window(MAIN)
    try:
        session.wait_active(x_main, "the main window")
    except Failure as failure:
        t.expect(False, str(failure))
    check_placed(t, x_main, MAIN_ORIGIN, MAIN_CLIENT, "the main window")
    seen = session.kwin.window(program, MAIN)
    t.expect(seen and (seen["x"], seen["y"]) == MAIN_ORIGIN and seen["active"],
             f"KWin has the main window's frame at {MAIN_ORIGIN}, active: {seen}")
    board = Board(program, main)
    cases.check_dealt(t, board, "at the start")
    session.screenshot("start", frames_box(x_main))
    return main, x_main, board


def check_moves(t, session, program, main, board):
    """A neighbour of the gap dragged into it moves there; a far tile stays."""
    moved = cases.move_neighbour(t, session, program, main, board, board.neighbours()[0])
    if moved is not None:
        cases.check_far_then_neighbour(t, session, program, main, moved)


def check_about(t, session, program, main, x_main):
    """The About window opens at its place, in front, off the taskbar for X11 and for KWin, reading «Хорошо»."""
    press_button(session, main, ABOUT)
    about = program.window(ABOUT)
    x_about = program.x_window(ABOUT)
    check_placed(t, x_about, ABOUT_ORIGIN, ABOUT_CLIENT, "the About window")
    names = captions(about)
    t.expect(names == ["Хорошо"], f"the About window's button reads 'Хорошо' when first shown, got {names}")
    state = x_about.property("_NET_WM_STATE") or ""
    t.expect("_NET_WM_STATE_SKIP_TASKBAR" in state, f"the About window asks for no taskbar entry: {state!r}")
    try:
        wait_until(lambda: above(session, x_about, x_main), "the About window to be in front and active")
    except Failure as failure:
        t.expect(False, f"{failure}: stacking {session.stacking()}, active {session.active_window()}")
    seen = {w["caption"]: w for w in session.kwin.windows() if w["pid"] == program.pid}
    t.expect(ABOUT in seen and seen[ABOUT]["skipTaskbar"] and MAIN in seen and not seen[MAIN]["skipTaskbar"],
             f"KWin keeps the About window off its taskbar and the main window on it: {seen}")
    check_shown(t, session, x_main, x_about)
    session.screenshot("about", frames_box(x_main, x_about))
    press_button(session, about, "Хорошо")
    program.window_hidden(ABOUT)


def check_shown(t, session, x_main, x_about):
    """The screen shows the About window's own content, the program's background among it, where the main
    window does not reach. Its button is pressed only then: a finger presses what the screen shows, and
    KWin 5.27 may show a new window of XWayland's no sooner than it next paints the screen (in 1 run of 10
    by touch alone, where no pointer moves to have it paint, the tap went to the main window beneath)."""
    if not getattr(session, "sees_screen", True):
        return
    main, about = x_main.info(), x_about.info()
    beside = main["x"] + main["width"] + x_main.frame_extents()[1]
    strip = (beside, about["y"], about["x"] + about["width"] - beside, about["height"])

    def shown():
        image = session.grab()
        return image.pixel(main["x"] + 3, main["y"] + 3) in image.colours(strip)  # the main window's margin
    try:
        wait_until(shown, "the screen to show the About window")
    except Failure as failure:
        t.expect(False, f"{failure}: its content at {strip} beside the main window")


def box_state(session, program, alert, x_alert, x_main, frame):
    """The box as the window manager, the X server and a screen reader see it."""
    atspi = session.atspi
    stack = session.stacking()
    return {
        "in front": x_alert.id in stack and x_main.id in stack and stack.index(x_alert.id) > stack.index(x_main.id),
        "modal": "_NET_WM_STATE_MODAL" in (x_alert.property("_NET_WM_STATE") or ""),
        "where it was": x_alert.frame_box() == frame,
        "active for the window manager": session.active_window() == x_alert.id,
        "active for the program": alert.getState().contains(atspi.STATE_ACTIVE),
        "OK focused": cases.ok_focused(alert, atspi),
    }


def check_box_comes_back(t, session, program, alert, x_alert, x_main, frame, what):
    """After what was done the box is in front, modal, where it was, active for KWin, for the program and
    for a screen reader, its OK focused; and stays so for a moment."""
    state = {}

    def back():
        state.update(box_state(session, program, alert, x_alert, x_main, frame))
        return all(state.values())
    try:
        wait_until(back, f"the box to come back after {what}", timeout=5)
        time.sleep(0.3)  # nothing more is on its way that takes it back
        back()
    except Failure:
        pass
    print(f"after {what}: {state}", flush=True)
    t.expect(all(state.values()), f"after {what} the box is in front, modal, where it was, active and its OK "
                                  f"focused: {state}")


def check_victory_box(t, session, program, main, x_main):
    """Won by drags; the box's whole frame is centred and stays so; a press and a title-bar drag on the main
    window each leave it in front, active and focused; OK closes it."""
    if win(t, session, program, main) is None:
        return
    alert = program.window(APPLICATION)
    x_alert = program.x_window(APPLICATION)
    frames, deadline = [], time.monotonic() + CENTRED_FOR
    while time.monotonic() < deadline:
        frame = x_alert.frame_box()
        if not frames or frames[-1] != frame:
            frames.append(frame)
        time.sleep(0.05)
    frame = frames[-1]
    offsets = [off_centre(f) for f in frames]
    print(f"the box's frame, in turn, over {CENTRED_FOR} s: {frames}; its centre off the screen's by {offsets}",
          flush=True)
    t.expect(all(centred(f) for f in frames) and frame[3] > x_alert.info()["height"],
             f"the box's whole frame, title bar included, is centred within 2 px while watched: {frames}")
    seen = session.kwin.window(program, APPLICATION)
    t.expect(seen and centred((seen["x"], seen["y"], seen["width"], seen["height"])),
             f"KWin has the box's frame centred: {seen}")
    session.screenshot("victory_box", frames_box(x_main, x_alert, margin=40))
    check_box_comes_back(t, session, program, alert, x_alert, x_main, frame, "the box's first showing")

    # A press on a tile of the main window, clear of the box.
    board = Board(program, main)
    column1 = [n for n, (c, _) in board.cells.items() if c == 1]
    session.click(board.centre(board.cells[column1[0]]))
    check_box_comes_back(t, session, program, alert, x_alert, x_main, frame, "a press on the main window")
    t.expect(Board(program, main).cells == board.cells, "a press on the main window under the box moves nothing")
    session.screenshot("victory_box_after_press")

    # The main window dragged by its title bar.
    before = x_main.frame_origin()
    grip = x_main.title_bar()  # on the caption, clear of the icon
    session.drag(grip, (grip[0] - 60, grip[1] - 50))
    moved_to = (before[0] - 60, before[1] - 50)
    try:
        wait_until(lambda: x_main.frame_origin() == moved_to, f"the main window to be moved to {moved_to}")
    except Failure as failure:
        t.expect(False, f"a title-bar drag moves the main window: {failure}, it is at {x_main.frame_origin()}")
    check_box_comes_back(t, session, program, alert, x_alert, x_main, frame, "a title-bar drag of the main window")
    session.screenshot("victory_box_after_title_drag")

    close_box(t, session, program, alert, lambda point: point)


def close_box(t, session, program, alert, to_screen, where=""):
    """Return closes the box. A finger has no keys: by touch a tap on its OK closes it instead (to_screen takes
    the OK's point as AT-SPI reads it to the screen's)."""
    if session.touch:
        session.click(to_screen(centre(extents(button(alert, "OK"), session.atspi))))
        what = "a tap on its OK"
    else:
        session.key("Return")
        what = "Return"
    try:
        program.window_hidden(APPLICATION)
    except Failure as failure:
        t.expect(False, f"{where}{what} closes the box: {failure}")


def check_touch(t, session, program, kept_from_qt):
    """By touch, Qt had every touch the finger made on the program's windows as a touch point and made our
    widgets' mouse events of it (it gets them as XI2 touch events through XWayland, natively on wl_touch):
    all but kept_from_qt, those on KWin's title bar and on a window the box blocks."""
    if not session.touch:
        return
    seen = program.stderr().count("qt.pointer.dispatch: synthesizing mouse events from touchpoint")
    made = session.device.touches
    print(f"Qt made mouse events of {seen} touch points; the finger touched the screen {made} times", flush=True)
    if t.failures:
        return  # a case that failed may have stopped before its touches elsewhere
    t.expect(seen == made - kept_from_qt, f"Qt made mouse events of a touch point for every touch on the "
                                          f"program's open windows: {seen} of {made} touches, {kept_from_qt} "
                                          f"of them elsewhere")


def play(session):
    """The program on X11, through XWayland or in KWin's X11 session: every case in turn."""
    t = session
    program = session.launch()
    main, x_main, board = check_start(t, session, program)
    check_moves(t, session, program, main, board)
    check_about(t, session, program, main, x_main)
    check_victory_box(t, session, program, main, x_main)
    cases.check_exit(t, session, program, main)
    check_touch(t, session, program, kept_from_qt=2)  # the press behind the box, the title-bar drag


# ---- natively on Wayland: places only KWin knows ------------------------------------------------------

def view(session, program, caption):
    """The program's window as KWin shows it, in the shape of sway's tree (its surface's place on the
    screen), with KWin's own record under "kwin"; None while KWin does not show it."""
    seen = session.kwin.window(program, caption)
    if not seen:
        return None
    x, y, width, height = seen["client"]
    return {"rect": {"x": x, "y": y, "width": width, "height": height},
            "window_rect": {"x": 0, "y": 0, "width": width, "height": height}, "kwin": seen}


def native_box_state(session, program, alert):
    atspi = session.atspi
    mine = {w["caption"]: w for w in session.kwin.windows() if w["pid"] == program.pid}
    return {
        "in front": APPLICATION in mine and MAIN in mine and mine[APPLICATION]["stacked"] > mine[MAIN]["stacked"],
        "active for KWin": APPLICATION in mine and mine[APPLICATION]["active"],
        "active for the program": alert.getState().contains(atspi.STATE_ACTIVE),
        "OK focused": cases.ok_focused(alert, atspi),
    }


def check_native_box(t, session, program, alert, what):
    state = {}

    def back():
        state.update(native_box_state(session, program, alert))
        return all(state.values())
    try:
        wait_until(back, f"the box to come back after {what}", timeout=5)
    except Failure:
        pass
    print(f"natively, after {what}: {state}", flush=True)
    t.expect(all(state.values()), f"natively, after {what} the box is in front, active and its OK focused: {state}")


def play_native(session):
    """The program natively on Wayland: the start, drops, the box won and brought back, the exit."""
    t = session
    program = session.launch("wayland")
    main = program.window(MAIN)
    node = wait_until(lambda: view(session, program, MAIN), "KWin to show the main window")
    board = Board(program, main)
    t.expect(sorted(board.cells) == list(range(1, 16)) and board.gap is not None and not board.misplaced
             and shows_gap(session, node, board.gap),
             f"fifteen tiles and a gap, on the board and on the screen: {board}, "
             f"bare on the screen {screen_board(session, node)[0]}")
    check_moves_on_screen(t, session, program, main, node, board)
    if win(t, OnScreen(session, main, node), program, main) is None:
        return
    alert = program.window(APPLICATION)
    box = wait_until(lambda: view(session, program, APPLICATION), "KWin to show the box")["kwin"]
    session.screenshot("native_victory_box")
    check_native_box(t, session, program, alert, "the box's first showing")

    # A press on a tile of the main window clear of the box, then a drag of its title bar.
    view_main = OnScreen(session, main, node)
    after = Board(program, main)
    frame = (box["x"], box["y"], box["width"], box["height"])
    press = tile_clear_of(view_main, after, frame)
    if t.expect(press is not None, f"a tile of the main window clear of the box {frame}"):
        session.click(press)
        check_native_box(t, session, program, alert, "a press on the main window")
    before = node["kwin"]
    grip = (before["x"] + 60, (before["y"] + before["client"][1]) // 2)
    session.drag(grip, (grip[0] - 60, grip[1] - 50))
    try:
        wait_until(lambda: (view(session, program, MAIN)["kwin"]["x"], view(session, program, MAIN)["kwin"]["y"])
                   == (before["x"] - 60, before["y"] - 50), "the main window to move by its title bar")
    except Failure as failure:
        t.expect(False, f"natively, a title-bar drag moves the main window: {failure}")
    check_native_box(t, session, program, alert, "a title-bar drag of the main window")
    close_box(t, session, program, alert, OnScreen(session, alert, view(session, program, APPLICATION)).point,
              "natively, ")
    cases.check_exit(t, OnScreen(session, main, view(session, program, MAIN)), program, main, "natively, ")
    check_touch(t, session, program, kept_from_qt=2)  # the press behind the box, the title-bar drag


if __name__ == "__main__":
    program_path, out_dir, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    touch = sys.argv[4:] == ["touch"]  # every case by a finger alone, on Wayland
    out_dir = os.path.join(out_dir, f"kwin_{'touch_' * touch}{mode}")
    if mode == "x11":
        if touch:
            sys.exit("KWin's X11 session here takes xdotool's pointer and keys: it has no touch")
        sys.exit(harness.run_in(lambda: KWinX11(program_path, out_dir), play, 150, KWinX11.log_name))
    sys.exit(as_user.main(play if mode == "xwayland" else play_native, program_path, out_dir,
                          KWinWaylandTouch if touch else KWinWayland, KWinWayland.log_name, deadline=150))
