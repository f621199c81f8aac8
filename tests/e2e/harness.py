"""The end-to-end harness: a private X server, window manager and session bus per test, the program, real input, read-back."""
import collections
import ctypes
import hashlib
import os
import pwd
import re
import shutil
import signal
import subprocess
import tempfile
import time
import traceback

PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36
_libc = ctypes.CDLL(None, use_errno=True)

SCREEN = (1024, 768)
# What a desktop's session sets for its programs: their face (through fontconfig), platform theme and style.
# A run of the desktop machines' tier (KVADRELKA_DESKTOP names the desktop) hands them on to the session;
# any other run keeps its sessions bare, whatever desktop the machine running it is in.
DESKTOP_VARIABLES = ("FONTCONFIG_FILE", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
                     "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION")
TIMEOUT = 15.0  # seconds for any one thing to happen; generous, the machine may be busy
CENTRED = 2  # pixels a window's centre may lie from the screen's and still count as centred


class Failure(Exception):
    pass


def prctl(option, value):
    _libc.prctl(option, value)


def die_with_parent():
    # Runs in the child before exec: if the harness is killed outright, the child goes too.
    prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def _descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    found, queue = [], [root]
    while queue:
        for child in children.get(queue.pop(), []):
            found.append(child)
            queue.append(child)
    return found


def _alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def _reap(pid):
    try:
        os.waitpid(pid, os.WNOHANG)
    except ChildProcessError:
        pass


def end_descendants(first=signal.SIGTERM):
    """Ends everything below this process, each by its PID, what it adopted as a subreaper included.

    What is alive gets the signal first, then SIGKILL if it has not gone within 5 s; a few rounds,
    for whatever the ones that went let go meanwhile.
    """
    for _ in range(3):
        left = [pid for pid in _descendants(os.getpid()) if _alive(pid)]
        if not left:
            break
        for sig in (first, signal.SIGKILL):
            for pid in left:
                if _alive(pid):
                    try:
                        os.kill(pid, sig)
                    except ProcessLookupError:
                        pass
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline and any(_alive(pid) for pid in left):
                time.sleep(0.02)
        for pid in left:
            _reap(pid)


def wait_until(condition, what, timeout=TIMEOUT, interval=0.02):
    """Polls condition until it returns something truthy; AT-SPI and X errors count as 'not yet'."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            result = condition()
            if result:
                return result
        except Exception as error:  # a window half-made, an object gone: ask again
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(interval)


def wait_ready(condition, what):
    """wait_until for a server to start: a Failure the condition raises (the server exited) ends the wait at once."""
    failure = []

    def checked():
        try:
            return condition()
        except Failure as error:
            failure.append(error)
            return True
    result = wait_until(checked, what)
    if failure:
        raise failure[0]
    return result


def run(*args, check=True):
    result = subprocess.run(args, capture_output=True, text=True, timeout=TIMEOUT)
    if check and result.returncode != 0:
        raise Failure(f"{' '.join(args)} failed with {result.returncode}: {result.stderr.strip()}")
    return result.stdout


class Session:
    """One X server (with openbox if asked), one session bus, and the programs started in them.

    The harness becomes a child subreaper, so whatever the bus activates (the accessibility bus
    and registry) is adopted by it when its parent goes, and every process is ended by its PID.
    """

    screen = SCREEN  # the X server's screen, in its pixels
    cell = 50  # a board cell as AT-SPI tells it, in the screen's pixels: 50 times the display's scale on X11

    def __init__(self, program, window_manager, out_dir, env=None, screens=None):
        self.program = program
        self.window_manager = window_manager
        self.out_dir = out_dir
        self.screens = screens  # several monitors, (x, y, width, height) each: Xorg's dummy driver, not Xvfb
        self.extra_env = env or {}  # for every process of the session, the X server's included
        self.failures = []
        self._procs = []
        self._logs = []
        self._tmp = tempfile.mkdtemp(prefix="kvadrelka-e2e-")
        self.atspi = None
        self._x = None  # our own X connection, opened when first needed

    # ---- lifetime -------------------------------------------------------------------------

    def __enter__(self):
        prctl(PR_SET_CHILD_SUBREAPER, 1)
        signal.signal(signal.SIGTERM, self._interrupted)
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _interrupted(self, signum, frame):
        raise Failure(f"interrupted by signal {signum}")

    def _spawn(self, args, name, env=None, **kwargs):
        log = open(os.path.join(self._tmp, name + ".log"), "w+b")
        self._logs.append((name, log))
        kwargs.setdefault("stdout", log)
        proc = subprocess.Popen(args, env=env or self.env, stderr=log, stdin=subprocess.DEVNULL,
                                preexec_fn=die_with_parent, **kwargs)
        self._procs.append(proc)
        return proc

    def _new_home(self):
        """A home and a runtime folder of the session's own, in the environment of all it starts."""
        home = os.path.join(self._tmp, "home")
        runtime = os.path.join(self._tmp, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "LANG": "C.UTF-8",
        }
        if os.environ.get("KVADRELKA_DESKTOP"):
            self.env.update({name: os.environ[name] for name in DESKTOP_VARIABLES if name in os.environ})
        return runtime

    def _start_bus(self):
        """The session bus; the accessibility bus is activated on it when first asked for."""
        bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"], "dbus",
                          stdout=subprocess.PIPE)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise Failure("dbus-daemon gave no address: " + self.log_text("dbus"))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ.update(self.env)  # libatspi reads the bus address from here when it first connects

    def _load_atspi(self):
        import pyatspi
        from gi.repository import Atspi
        self.atspi = pyatspi
        self.atspi_cache_none = Atspi.Cache.NONE

    def _start(self):
        self._new_home()
        self.env.update(self.extra_env)

        # The X server picks a free display number itself and writes it to the pipe once it listens.
        read_end, write_end = os.pipe()
        server, as_user = (["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                            f"{self.screen[0]}x{self.screen[1]}x24"], {})
        if self.screens:
            server, as_user = self._xorg(write_end)
        self._spawn(server + ["-nolisten", "tcp", "-noreset"], "xvfb", pass_fds=(write_end,), **as_user)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + TIMEOUT
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline:
                raise Failure("the X server did not report its display")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise Failure("the X server exited before it listened: " + self.log_text("xvfb"))
            number += chunk
        os.close(read_end)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        os.environ.update(self.env)  # the X tools the harness runs talk to this server
        if self.screens:
            self._lay_out_screens()

        self._start_bus()

        if self.window_manager:
            # Ready once its start-up command runs: it names itself the window manager earlier, before
            # it is ready for windows, and a window mapped in between may never be framed or shown.
            started = os.path.join(self._tmp, "openbox-started")
            self._spawn(["openbox", "--config-file", "/etc/xdg/openbox/rc.xml", "--startup", f"touch {started}"],
                        "openbox")
            wait_until(lambda: os.path.exists(started)
                       and "window id #" in self.root_property("_NET_SUPPORTING_WM_CHECK"),
                       "openbox to manage the screen")
        self._load_atspi()

    def _xorg(self, display_fd):
        """Xorg with the dummy driver, whose outputs DUMMY0, DUMMY1, ... become monitors (Xvfb shows Qt only one).

        Started by root, Xorg would take a console of the machine; as an ordinary user it touches none.
        Gives the command and how to start it.
        """
        folder = os.path.join(self._tmp, "xorg")
        os.makedirs(folder)
        as_user = {}
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            as_user = {"user": nobody.pw_uid, "group": nobody.pw_gid, "extra_groups": []}
            os.chmod(self._tmp, 0o711)
            os.chmod(folder, 0o777)
        width = max(x + w for x, y, w, h in self.screens)
        height = max(y + h for x, y, w, h in self.screens)
        config = os.path.join(folder, "xorg.conf")
        with open(config, "w") as f:
            f.write('Section "ServerFlags"\n Option "AutoAddDevices" "false"\n Option "DontVTSwitch" "true"\n'
                    'EndSection\nSection "Device"\n Identifier "card"\n Driver "dummy"\n VideoRam 64000\n'
                    'EndSection\nSection "Monitor"\n Identifier "monitor"\n HorizSync 5-1000\n VertRefresh 5-200\n'
                    'EndSection\nSection "Screen"\n Identifier "screen"\n Device "card"\n Monitor "monitor"\n'
                    f' DefaultDepth 24\n SubSection "Display"\n  Depth 24\n  Virtual {width} {height}\n'
                    ' EndSubSection\nEndSection\n')
        os.chmod(config, 0o644)
        return ["Xorg", "-displayfd", str(display_fd), "-config", config,
                "-logfile", os.path.join(folder, "xorg.log"), "-novtswitch"], as_user

    def _lay_out_screens(self):
        """Turns on one dummy output per screen, each with a mode of the screen's size, where the screen lies."""
        args = []
        for i, (x, y, w, h) in enumerate(self.screens):
            if i:
                run("xrandr", "--addmode", f"DUMMY{i}", f"{w}x{h}")
            args += ["--output", f"DUMMY{i}", "--mode", f"{w}x{h}", "--pos", f"{x}x{y}"]
        run("xrandr", *args)
        wait_until(lambda: run("xrandr", "--listmonitors").startswith(f"Monitors: {len(self.screens)}"),
                   f"{len(self.screens)} monitors")

    def close(self):
        """Ends everything this session started, the program first, each by its PID."""
        signal.alarm(0)  # nothing may cut the teardown short
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        if self._x is not None:
            self._x.close()
            self._x = None
        for proc in reversed(self._procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        end_descendants()  # what the bus activated was adopted by us when the bus went
        while True:  # anything adopted after the last look, already gone
            try:
                if os.waitpid(-1, os.WNOHANG) == (0, 0):
                    break
            except ChildProcessError:
                break
        self._procs.clear()
        for _, log in self._logs:
            log.close()
        self._logs.clear()
        shutil.rmtree(self._tmp, ignore_errors=True)

    def log_text(self, name):
        for log_name, log in self._logs:
            if log_name == name:
                log.flush()
                log.seek(0)
                return log.read().decode(errors="replace")
        return ""

    # ---- the program ----------------------------------------------------------------------

    def launch(self, platform="xcb", env=None, unset=()):
        """The program on Qt's platform plugin 'xcb' or 'wayland'; platform None leaves the choice to the program."""
        env = dict(self.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **(env or {}))
        if platform:
            env["QT_QPA_PLATFORM"] = platform
        for name in unset:
            env.pop(name, None)
        index = sum(1 for name, _ in self._logs if name.startswith("kvadrelka"))
        proc = self._spawn([self.program], f"kvadrelka{index}", env=env)
        return Program(self, proc, f"kvadrelka{index}")

    def launch_active(self, title):
        """The program on X11, its main window's accessible and X window once the window manager made it active."""
        program = self.launch()
        main = program.window(title)
        x_main = program.x_window(title)
        self.wait_active(x_main, "the main window")
        return program, main, x_main

    # ---- checks ---------------------------------------------------------------------------

    def expect(self, condition, what):
        """A soft check: the test goes on, so one run reports every fault it can see."""
        if not condition:
            self.failures.append(what)
            print("FAIL:", what, flush=True)
        return condition

    # ---- X ---------------------------------------------------------------------------------

    def xdotool(self, *args):
        return run("xdotool", *map(str, args))

    def move_to(self, x, y):
        """xdotool arguments that put the pointer at x, y and wait until it is there.

        mousemove --sync waits for the pointer to move: sent where the pointer already is, it waits for ever.
        """
        here = re.search(r"x:(\d+) y:(\d+)", self.xdotool("getmouselocation"))
        if here and (int(here.group(1)), int(here.group(2))) == (x, y):
            return []
        return ["mousemove", "--sync", x, y]

    def click(self, point):
        x, y = point
        self.xdotool(*self.move_to(x, y), "click", 1)

    def drag(self, start, end, steps=6):
        """A real drag: press, a few moves with short pauses the program can see, release."""
        (x0, y0), (x1, y1) = start, end
        args = self.move_to(x0, y0) + ["mousedown", 1]
        for i in range(1, steps + 1):
            args += ["sleep", "0.01", "mousemove", x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps]
        args += ["sleep", "0.01", "mouseup", 1]
        self.xdotool(*args)

    def key(self, keys):
        self.xdotool("key", keys)

    def root_property(self, name):
        return run("xprop", "-root", name, check=False)

    def window_property(self, window, name):
        """xprop's line for the property, or None when the window does not have it."""
        out = run("xprop", "-id", str(window), name, check=False)
        if "not found" in out or "no such atom" in out:
            return None
        return out.strip()

    def stacking(self):
        """Managed client windows, bottom to top (window manager only)."""
        out = self.root_property("_NET_CLIENT_LIST_STACKING")
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]

    def active_window(self):
        """The window the window manager has made active, or None."""
        found = re.search(r"0x[0-9a-f]+", self.root_property("_NET_ACTIVE_WINDOW"))
        return int(found.group(0), 16) if found else None

    def wait_active(self, x_window, what):
        wait_until(lambda: self.active_window() == x_window.id, f"{what} to be active")

    def x_display(self):
        """A python-xlib connection of the harness's own: one more X client beside the program."""
        if self._x is None:
            from Xlib import display
            self._x = display.Display(self.env["DISPLAY"])
            self._x.xfixes_query_version()  # XFixes answers requests past version 1 only once a version is agreed
        return self._x

    def cursor(self):
        """The cursor the X server shows now, read with XFixes; equal readings mean the same cursor."""
        x = self.x_display()
        reply = _cursor_image_and_name(x)
        # The name is the theme's (left_ptr, not-allowed, ...) and only helps the messages:
        # without a theme it is empty, so the image decides.
        name = x.get_atom_name(reply.cursor_atom) if reply.cursor_atom else ""
        image = x.xfixes_get_cursor_image(None)
        digest = hashlib.sha1(b"".join(p.to_bytes(4, "little") for p in image.cursor_image)).hexdigest()[:12]
        return Cursor(name, image.width, image.height, image.xhot, image.yhot, digest)

    def save_cursor(self, name):
        """Writes the cursor the X server shows now to a PNG in the output folder, to look at."""
        image = self.x_display().xfixes_get_cursor_image(None)
        rgba = b"".join(bytes(((p >> 16) & 255, (p >> 8) & 255, p & 255, (p >> 24) & 255))
                        for p in image.cursor_image)
        os.makedirs(self.out_dir, exist_ok=True)
        path = os.path.join(self.out_dir, name + ".png")
        subprocess.run(["convert", "-size", f"{image.width}x{image.height}", "-depth", "8", "rgba:-", path],
                       input=rgba, capture_output=True, timeout=TIMEOUT, check=True)
        return path

    def screenshot(self, name, box=None):
        os.makedirs(self.out_dir, exist_ok=True)
        path = os.path.join(self.out_dir, name + ".png")
        args = ["import", "-window", "root"]
        if box:
            x, y, w, h = box
            args += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
        run(*args, path)
        return path

    def grab(self):
        """The whole screen as an RGB image read from import's PPM."""
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                              capture_output=True, timeout=TIMEOUT, check=True).stdout
        return Image.from_ppm(data)


Cursor = collections.namedtuple("Cursor", "name width height xhot yhot digest")

_CursorImageAndName = None


def _cursor_image_and_name(x):
    """XFixes GetCursorImageAndName, which python-xlib lacks; only the fixed part of the reply is read."""
    global _CursorImageAndName
    from Xlib.ext import xfixes
    from Xlib.protocol import rq
    if _CursorImageAndName is None:
        class GetCursorImageAndName(rq.ReplyRequest):
            _request = rq.Struct(rq.Card8("opcode"), rq.Opcode(25), rq.RequestLength())
            _reply = rq.Struct(rq.ReplyCode(), rq.Pad(1), rq.Card16("sequence_number"), rq.ReplyLength(),
                               rq.Int16("x"), rq.Int16("y"), rq.Card16("width"), rq.Card16("height"),
                               rq.Card16("xhot"), rq.Card16("yhot"), rq.Card32("cursor_serial"),
                               rq.Card32("cursor_atom"), rq.Card16("nbytes"), rq.Pad(2))
        _CursorImageAndName = GetCursorImageAndName
    return _CursorImageAndName(display=x.display, opcode=x.display.get_extension_major(xfixes.extname))


class Image:
    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    @classmethod
    def from_ppm(cls, data):
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos)
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise Failure(f"unexpected screenshot format {fields}")
        return cls(int(fields[1]), int(fields[2]), data[pos + 1:])

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def colours(self, box):
        x, y, w, h = box
        return {self.pixel(i, j) for j in range(y, y + h) for i in range(x, x + w)}


class Window:
    """A client X window of the program, found by its title."""

    def __init__(self, session, window_id):
        self.session = session
        self.id = window_id

    def info(self):
        out = run("xwininfo", "-id", str(self.id))
        field = lambda label: re.search(label + r":\s+(\S+)", out).group(1)
        return {
            "x": int(field("Absolute upper-left X")), "y": int(field("Absolute upper-left Y")),
            "width": int(field("Width")), "height": int(field("Height")),
            "mapped": field("Map State") == "IsViewable",
        }

    def viewable(self):
        """Mapped and shown; a window that no longer exists is not."""
        out = run("xwininfo", "-id", str(self.id), check=False)
        return "Map State: IsViewable" in out

    def box(self):
        """The client window on the screen: x, y, width, height."""
        info = self.info()
        return (info["x"], info["y"], info["width"], info["height"])

    def frame_extents(self):
        """left, right, top, bottom of the window manager's frame round the window; none without a window manager."""
        line = self.property("_NET_FRAME_EXTENTS")
        return tuple(map(int, re.findall(r"\d+", line.split("=", 1)[1]))) if line else (0, 0, 0, 0)

    def frame_box(self):
        """The frame on the screen, title bar included; the window itself where nothing frames it."""
        x, y, width, height = self.box()
        left, right, top, bottom = self.frame_extents()
        return (x - left, y - top, width + left + right, height + top + bottom)

    def frame_origin(self):
        """Where the frame's top-left lies: the client's own corner without a window manager."""
        return self.frame_box()[:2]

    def title_bar(self, along=60):
        """A point on the window manager's title bar, along pixels in from the frame's left edge."""
        x, y = self.frame_origin()
        return (x + along, y + self.frame_extents()[2] // 2)

    def property(self, name):
        return self.session.window_property(self.id, name)


class Program:
    def __init__(self, session, proc, log_name):
        self.session = session
        self.proc = proc
        self.log_name = log_name
        self.atspi = session.atspi

    @property
    def pid(self):
        return self.proc.pid

    def stderr(self):
        return self.session.log_text(self.log_name)

    def wait_exit(self, timeout=TIMEOUT):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {timeout:.0f} s")

    # ---- AT-SPI ------------------------------------------------------------------------------

    def application(self):
        desktop = self.atspi.Registry.getDesktop(0)
        apps = [app for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount))
                if app is not None and app.get_process_id() == self.pid]
        if len(apps) > 1:
            # As a desktop's toolkit bridge would add it (GTK's, brought in by a platform theme): an
            # application without windows beside the program's, to every screen reader.
            raise Failure("the program is known to AT-SPI as " + " and ".join(
                f"'{app.name}' ({app.get_toolkit_name()}, {app.childCount} windows)" for app in apps))
        if apps:
            # Read everything afresh: without a running event loop a cache would go stale.
            apps[0].set_cache_mask(self.session.atspi_cache_none)
            return apps[0]
        return None

    def window(self, title):
        """The accessible top-level window with this title, once it is showing."""
        def showing_window():
            app = self.application()
            if app is None:
                return None
            for i in range(app.childCount):
                win = app.getChildAtIndex(i)
                if win.name == title and showing(win, self.atspi):
                    return win
            return None
        return wait_until(showing_window, f"the window '{title}' to show through AT-SPI")

    def window_hidden(self, title):
        def hidden():
            app = self.application()
            return app is not None and not any(
                app.getChildAtIndex(i).name == title and showing(app.getChildAtIndex(i), self.atspi)
                for i in range(app.childCount))
        wait_until(hidden, f"the window '{title}' to hide")

    def x_window(self, title):
        """The program's mapped client window with this title."""
        def find():
            out = run("xwininfo", "-root", "-tree")
            for line in out.splitlines():
                m = re.match(r'\s*(0x[0-9a-f]+) "(.*)": \(', line)
                if m and m.group(2) == title:
                    win = Window(self.session, int(m.group(1), 16))
                    pid = win.property("_NET_WM_PID")
                    if pid and pid.endswith(f"= {self.pid}") and win.info()["mapped"]:
                        return win
            return None
        return wait_until(find, f"the X window '{title}' to map")


def showing(accessible, atspi):
    return accessible.getState().contains(atspi.STATE_SHOWING)


def extents(accessible, atspi):
    e = accessible.queryComponent().getExtents(atspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def centre(box):
    x, y, w, h = box
    return (x + w // 2, y + h // 2)


def inside(point, box):
    return box[0] <= point[0] < box[0] + box[2] and box[1] <= point[1] < box[1] + box[3]


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def off_centre(box, area=(0, 0) + SCREEN):
    """How far the box's centre lies from the area's (the screen, or a monitor of it), right and down."""
    return ((2 * box[0] + box[2] - 2 * area[0] - area[2]) / 2, (2 * box[1] + box[3] - 2 * area[1] - area[3]) / 2)


def centred(box, area=(0, 0) + SCREEN):
    """The box, when its centre lies within CENTRED pixels of the area's; None otherwise."""
    return box if all(abs(d) <= CENTRED for d in off_centre(box, area)) else None


def buttons(window, caption):
    """The push buttons with this caption (their accessible name) in the window."""
    import pyatspi  # loaded by the session by now, which had to set up the bus first
    return [b for b in descendants(window, pyatspi.ROLE_PUSH_BUTTON) if b.name == caption]


def captions(window):
    """The captions of the window's push buttons, in order."""
    import pyatspi
    return [b.name for b in descendants(window, pyatspi.ROLE_PUSH_BUTTON)]


def texts(window):
    """What the window's labels show, empty ones left out."""
    import pyatspi
    return [label.name for label in descendants(window, pyatspi.ROLE_LABEL)
            if showing(label, pyatspi) and label.name]


def button(window, caption):
    """The push button with this caption in the window."""
    found = buttons(window, caption)
    if not found:
        raise Failure(f"no button '{caption}' in '{window.name}'")
    return found[0]


def press_button(view, window, caption):
    """A click on the window's button with this caption, through the view (a session, or a window on its screen)."""
    view.click(centre(extents(button(window, caption), view.atspi)))


def descendants(accessible, role=None):
    """Everything below the accessible, or what has the role, a pyatspi constant (pyatspi.ROLE_PUSH_BUTTON, ...).

    Roles are compared as constants, never by name: at-spi2 2.56 names a push button "button", 2.46 "push button".
    """
    found = []
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is None:
            continue
        if role is None or child.getRole() == role:
            found.append(child)
        found.extend(descendants(child, role))
    return found


def run_in(new_session, test, deadline, manager):
    """Runs one test function in the session new_session() makes; exit status 0 when it saw no fault.

    The deadline stays below the test's CTest timeout, so the session is still torn down
    by the harness itself rather than left to CTest's kill. On an error the output of the
    program and of the window manager (by its log's name) is shown.
    """
    started = time.monotonic()

    def overdue(signum, frame):
        raise Failure(f"the test ran past its deadline of {deadline} s")
    signal.signal(signal.SIGALRM, overdue)
    signal.alarm(deadline)
    try:
        with new_session() as session:
            try:
                test(session)
            except Exception:
                for name, _ in session._logs:
                    if name.startswith("kvadrelka") or name == manager:
                        text = session.log_text(name).strip()
                        if text:
                            print(f"--- {name} output ---\n{text}")
                raise
            failures = session.failures
    except Exception:
        traceback.print_exc()
        return 1
    print(f"{test.__name__}: {len(failures)} failure(s) in {time.monotonic() - started:.1f} s", flush=True)
    return 1 if failures else 0


def main(test, program, window_manager, out_dir, deadline=90, env=None, screens=None):
    """Runs one test function in a fresh X session (see run_in)."""
    return run_in(lambda: Session(program, window_manager, out_dir, env, screens), test, deadline, "openbox")


# ---- the board as AT-SPI shows it --------------------------------------------------------------

CELL = 50
BOARD_AT = (8, 8)  # the board panel's corner in the main window


class Board:
    """Where each tile stands, read from the tiles' screen extents: number -> (column, row), 1 to 4.

    A cell measures the session's cell (CELL, unless the display is scaled), or cell when given.
    """

    def __init__(self, program, window, cell=None):
        atspi = program.atspi
        self.cell = size = cell or program.session.cell
        self.cells, self.boxes, self.hidden, self.misplaced = {}, {}, [], []
        self.origin = None
        for button in descendants(window, atspi.ROLE_PUSH_BUTTON):
            if not button.name.isdigit():
                continue
            number = int(button.name)
            if not showing(button, atspi):
                self.hidden.append(number)
                continue
            if self.origin is None:
                panel = extents(button.parent, atspi)
                self.origin = panel[:2]
            box = extents(button, atspi)
            self.boxes[number] = box
            dx, dy = box[0] - self.origin[0], box[1] - self.origin[1]
            if dx % size or dy % size or box[2:] != (size, size):
                self.misplaced.append(number)
            self.cells[number] = (dx // size + 1, dy // size + 1)
        free = {(c, r) for c in range(1, 5) for r in range(1, 5)} - set(self.cells.values())
        self.gap = free.pop() if len(free) == 1 else None

    def box(self, cell):
        c, r = cell
        size = self.cell
        return (self.origin[0] + size * (c - 1), self.origin[1] + size * (r - 1), size, size)

    def centre(self, cell):
        return centre(self.box(cell))

    def neighbours(self):
        gc, gr = self.gap
        return sorted(n for n, (c, r) in self.cells.items() if abs(c - gc) + abs(r - gr) == 1)

    def farthest(self):
        gc, gr = self.gap
        return max(sorted(self.cells), key=lambda n: abs(self.cells[n][0] - gc) + abs(self.cells[n][1] - gr))

    def __repr__(self):
        rows = []
        for r in range(1, 5):
            row = []
            for c in range(1, 5):
                n = [n for n, cell in self.cells.items() if cell == (c, r)]
                row.append(f"{n[0]:>2}" if len(n) == 1 else " ." if not n else "??")
            rows.append(" ".join(row))
        return " / ".join(rows)
