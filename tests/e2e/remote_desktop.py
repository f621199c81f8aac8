"""Real input under Mutter: a session of its RemoteDesktop interface on the session bus, through Gio."""
import time

from gi.repository import Gio, GLib

SERVICE, PATH = "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop"
SESSION = "org.gnome.Mutter.RemoteDesktop.Session"
BTN_LEFT, BTN_RIGHT = 0x110, 0x111  # evdev's buttons
PARK = -100000  # one relative move this far sends the pointer to the screen's top-left corner


class RemoteDesktop:
    """One started remote-desktop session: a virtual pointer and keyboard on Mutter's seat.

    Without a screen-cast stream Mutter takes the pointer's motion only relative to where it is, so the
    pointer is parked in the top-left corner first and its place is kept here; virtual devices get no
    acceleration, so a move of dx, dy goes exactly that far. Every call is answered only once Mutter has
    taken the event, and a round trip to the compositor's own socket is the caller's business.
    """

    def __init__(self, bus_address, timeout=15.0):
        self._timeout = int(timeout * 1000)
        self._bus = Gio.DBusConnection.new_for_address_sync(
            bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self._session = self._call(PATH, SERVICE, "CreateSession", None, "(o)")[0]
        self._call(self._session, SESSION, "Start")
        self.position = None
        self.park()
        # Mutter drops the first key after its virtual keyboard appears: a key nothing reads goes first.
        self.key(0xffe1)  # Shift_L

    def _call(self, path, interface, method, args=None, reply=None):
        result = self._bus.call_sync(SERVICE, path, interface, method, args,
                                     GLib.VariantType(reply) if reply else None,
                                     Gio.DBusCallFlags.NONE, self._timeout, None)
        return result.unpack() if result is not None else None

    def close(self):
        try:
            self._call(self._session, SESSION, "Stop")
        except GLib.Error:
            pass  # Mutter may be gone already
        self._bus.close_sync(None)

    def park(self):
        self._call(self._session, SESSION, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (PARK, PARK)))
        self.position = (0, 0)

    def move(self, x, y):
        dx, dy = x - self.position[0], y - self.position[1]
        if dx or dy:
            self._call(self._session, SESSION, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (dx, dy)))
        self.position = (x, y)

    def button(self, pressed, button=BTN_LEFT):
        self._call(self._session, SESSION, "NotifyPointerButton", GLib.Variant("(ib)", (button, pressed)))

    def click(self, point):
        self.move(*point)
        self.button(True)
        self.button(False)

    def drag(self, start, end, steps=6, pause=0.01):
        """Press, a few moves with short pauses the program can see, release."""
        (x0, y0), (x1, y1) = start, end
        self.move(x0, y0)
        self.button(True)
        for i in range(1, steps + 1):
            time.sleep(pause)
            self.move(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
        time.sleep(pause)
        self.button(False)

    def key(self, keysym):
        for pressed in (True, False):
            self._call(self._session, SESSION, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, pressed)))
