"""Real input on KWin: a client of its fake-input protocol, speaking Wayland's wire format as VirtualPointer does."""
import struct

from virtual_pointer import (BTN_LEFT, PRESSED, RELEASED, ProtocolError, VirtualPointer,
                             _string, _uint)

__all__ = ["BTN_LEFT", "KEY_ENTER", "FakeInput", "FakeTouch", "ProtocolError"]

KEY_ENTER = 28  # evdev key codes, as the keyboard sends them

# org_kde_kwin_fake_input's requests, in the order its XML lists them, and the version each came in.
AUTHENTICATE, POINTER_BUTTON = 0, 2
TOUCH_DOWN, TOUCH_MOTION, TOUCH_UP, TOUCH_CANCEL, TOUCH_FRAME = 4, 5, 6, 7, 8
POINTER_MOTION_ABSOLUTE, KEYBOARD_KEY = 9, 10
TOUCH_SINCE, ABSOLUTE_SINCE, KEYS_SINCE = 2, 3, 4


def _fixed(value):
    return struct.pack("=i", round(value * 256))


class FakeInput(VirtualPointer):
    """One connection to KWin with its fake input device: a pointer that moves to points of the screen, and keys.

    KWin lets any client use the device when started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1; otherwise
    only the programs its desktop files allow. Positions are the screen's pixels. The gestures and the
    round trip that ends each of them are VirtualPointer's.
    """

    needs = ABSOLUTE_SINCE, "it moves the pointer only by steps"

    def __init__(self, socket_path, timeout=15.0):
        self._connect(socket_path, timeout)
        offered = [version for interface, version in self._globals.values() if interface == "org_kde_kwin_fake_input"]
        if not offered:
            raise ProtocolError("KWin offers this client no fake input: it checks permissions, or cannot tell "
                                "the client's program from /proc/PID/exe")
        self.offered = max(offered)
        self.version = min(self.offered, KEYS_SINCE)
        if self.version < self.needs[0]:
            raise ProtocolError(f"KWin's fake input is version {self.version}: {self.needs[1]}")
        self._device = self._bind("org_kde_kwin_fake_input", self.version)
        self._send(self._device, AUTHENTICATE, _string("kvadrelka end-to-end tests") + _string("real input"))
        self.sync()

    def close(self):
        self._sock.close()  # the device goes with the connection

    def key(self, code):
        """Presses and releases one key, by its evdev code."""
        if self.version < KEYS_SINCE:
            raise ProtocolError(f"KWin's fake input is version {self.version}: it has no keys")
        for state in (PRESSED, RELEASED):
            self._send(self._device, KEYBOARD_KEY, _uint(code) + _uint(state))
        self.sync()

    def _motion(self, x, y):
        self._send(self._device, POINTER_MOTION_ABSOLUTE, _fixed(x) + _fixed(y))

    def _button(self, button, state):
        self._send(self._device, POINTER_BUTTON, _uint(button) + _uint(state))


class FakeTouch(FakeInput):
    """KWin's fake input device as a touch screen touched by one finger: press, move and release put the finger
    down, slide it and lift it, so VirtualPointer's click is a tap and its drag a slide.

    A finger is nowhere while it is off the screen: a move then goes nowhere, and there is no way into a window
    to arrive by. It has no pointer and no keys: their requests are refused here, never sent.
    """

    needs = TOUCH_SINCE, "it has no touch"

    def __init__(self, socket_path, timeout=15.0):
        super().__init__(socket_path, timeout)
        self.touches = 0  # made so far; each is a new touch point, numbered from 1 as a touch screen does
        self._finger = None  # the down finger's id and where it is

    def press(self, x, y, button=BTN_LEFT):
        if self._finger is not None:
            raise ProtocolError("one finger only: it is down already")
        self.touches += 1
        self._finger = (self.touches, (x, y))
        self._touch(TOUCH_DOWN, _uint(self._finger[0]) + _fixed(x) + _fixed(y))

    def move(self, x, y):
        if self._finger is None:
            return
        if self._finger[1] != (x, y):
            self._finger = (self._finger[0], (x, y))
            self._touch(TOUCH_MOTION, _uint(self._finger[0]) + _fixed(x) + _fixed(y))

    def release(self, x, y, button=BTN_LEFT):
        if self._finger is None:
            raise ProtocolError("no finger is down")
        self.move(x, y)
        finger, self._finger = self._finger[0], None
        self._touch(TOUCH_UP, _uint(finger))

    def arrive(self, x, y, pause=0.02):
        pass

    def key(self, code):
        raise ProtocolError("a finger has no keys")

    def _touch(self, request, arguments):
        self._send(self._device, request, arguments)
        self._send(self._device, TOUCH_FRAME, b"")
        self.sync()

    def _motion(self, x, y):
        raise ProtocolError("a finger has no pointer")

    def _button(self, button, state):
        raise ProtocolError("a finger has no pointer")
