"""Real input on KWin: a client of its fake-input protocol, speaking Wayland's wire format as VirtualPointer does."""
import struct

from virtual_pointer import (BTN_LEFT, PRESSED, RELEASED, ProtocolError, VirtualPointer,
                             _string, _uint)

__all__ = ["BTN_LEFT", "KEY_ENTER", "FakeInput", "ProtocolError"]

KEY_ENTER = 28  # evdev key codes, as the keyboard sends them

# org_kde_kwin_fake_input's requests, in the order its XML lists them.
AUTHENTICATE, POINTER_BUTTON, POINTER_MOTION_ABSOLUTE, KEYBOARD_KEY = 0, 2, 9, 10
ABSOLUTE_SINCE, KEYS_SINCE = 3, 4


def _fixed(value):
    return struct.pack("=i", round(value * 256))


class FakeInput(VirtualPointer):
    """One connection to KWin with its fake input device: a pointer that moves to points of the screen, and keys.

    KWin lets any client use the device when started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1; otherwise
    only the programs its desktop files allow. Positions are the screen's pixels. The gestures and the
    round trip that ends each of them are VirtualPointer's.
    """

    def __init__(self, socket_path, timeout=15.0):
        self._connect(socket_path, timeout)
        offered = [version for interface, version in self._globals.values() if interface == "org_kde_kwin_fake_input"]
        if not offered:
            raise ProtocolError("KWin offers this client no fake input: it checks permissions, or cannot tell "
                                "the client's program from /proc/PID/exe")
        self.version = min(max(offered), KEYS_SINCE)
        if self.version < ABSOLUTE_SINCE:
            raise ProtocolError(f"KWin's fake input is version {self.version}: it moves the pointer only by steps")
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
