"""Real pointer input on a wlroots compositor: a client of the virtual-pointer protocol, speaking Wayland's wire format."""
import socket
import struct
import time

BTN_LEFT, BTN_RIGHT = 0x110, 0x111
PRESSED, RELEASED = 1, 0

# Request and event numbers, in the order the protocols' XML lists them.
DISPLAY_SYNC, DISPLAY_GET_REGISTRY = 0, 1
DISPLAY_ERROR = 0
REGISTRY_BIND = 0
REGISTRY_GLOBAL = 0
CALLBACK_DONE = 0
MANAGER_CREATE_VIRTUAL_POINTER = 0
POINTER_MOTION_ABSOLUTE, POINTER_BUTTON, POINTER_FRAME, POINTER_DESTROY = 1, 2, 4, 8


class ProtocolError(Exception):
    pass


def _uint(value):
    return struct.pack("=I", value)


def _string(text):
    data = text.encode() + b"\0"
    return _uint(len(data)) + data + b"\0" * (-len(data) % 4)


class VirtualPointer:
    """One connection to the compositor with one virtual pointer on its seat.

    Positions are in the output layout's pixels: every motion is sent with the layout's size as
    its extent. Each gesture ends with a round trip, so once it returns the compositor has taken
    every event of it and passed it on to the client under the pointer.
    """

    def __init__(self, socket_path, extent, timeout=15.0):
        self.extent = extent
        self._connect(socket_path, timeout)
        seat = self._bind("wl_seat", 1)
        manager = self._bind("zwlr_virtual_pointer_manager_v1", 1)
        self._pointer = self._new_id()
        self._send(manager, MANAGER_CREATE_VIRTUAL_POINTER, _uint(seat) + _uint(self._pointer))
        self.sync()

    def close(self):
        try:
            self._send(self._pointer, POINTER_DESTROY, b"")
            self.sync()
        finally:
            self._sock.close()

    # ---- gestures --------------------------------------------------------------------------

    def move(self, x, y):
        self._motion(x, y)
        self.sync()

    def press(self, x, y, button=BTN_LEFT):
        self._motion(x, y)
        self._button(button, PRESSED)
        self.sync()

    def release(self, x, y, button=BTN_LEFT):
        self._motion(x, y)
        self._button(button, RELEASED)
        self.sync()

    def arrive(self, x, y, pause=0.02):
        """Moves onto x, y the way a hand does, by a last short step inside whatever lies there.

        XWayland takes a press that follows a jump into a window at once as made where the pointer
        was before the jump: that press never reaches the window.
        """
        self.move(max(x - 3, 0), y)
        time.sleep(pause)
        self.move(x, y)

    def click(self, point, pause=0.02):
        x, y = point
        self.arrive(x, y)
        time.sleep(pause)
        self.press(x, y)
        time.sleep(pause)
        self.release(x, y)

    def drag(self, start, end, steps=6, pause=0.015):
        """A drag as a hand makes it: press, a few moves the program can see one by one, release."""
        (x0, y0), (x1, y1) = start, end
        self.arrive(x0, y0)
        time.sleep(pause)
        self.press(x0, y0)
        for i in range(1, steps + 1):
            time.sleep(pause)
            self.move(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
        time.sleep(pause)
        self.release(x1, y1)

    # ---- the wire --------------------------------------------------------------------------

    def _connect(self, socket_path, timeout):
        """Connects to the compositor and reads the globals it offers."""
        self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._sock.settimeout(timeout)
        self._sock.connect(socket_path)
        self._buffer = b""
        self._next_id = 2  # 1 is wl_display
        self._globals = {}
        self._callbacks = set()
        self._registry = self._new_id()
        self._send(1, DISPLAY_GET_REGISTRY, _uint(self._registry))
        self.sync()

    def _motion(self, x, y):
        width, height = self.extent
        self._send(self._pointer, POINTER_MOTION_ABSOLUTE,
                   _uint(self._time()) + _uint(x) + _uint(y) + _uint(width) + _uint(height))
        self._send(self._pointer, POINTER_FRAME, b"")

    def _button(self, button, state):
        self._send(self._pointer, POINTER_BUTTON, _uint(self._time()) + _uint(button) + _uint(state))
        self._send(self._pointer, POINTER_FRAME, b"")

    @staticmethod
    def _time():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def _new_id(self):
        self._next_id += 1
        return self._next_id - 1

    def _bind(self, interface, version):
        found = [name for name, (iface, _) in self._globals.items() if iface == interface]
        if not found:
            raise ProtocolError(f"the compositor offers no {interface}")
        new = self._new_id()
        self._send(self._registry, REGISTRY_BIND, _uint(found[0]) + _string(interface) + _uint(version) + _uint(new))
        return new

    def _send(self, object_id, opcode, arguments):
        self._sock.sendall(struct.pack("=II", object_id, (8 + len(arguments)) << 16 | opcode) + arguments)

    def sync(self):
        """A round trip: wl_display.sync's callback is answered after every request sent before it."""
        callback = self._new_id()
        self._callbacks.add(callback)
        self._send(1, DISPLAY_SYNC, _uint(callback))
        while callback in self._callbacks:
            self._dispatch(*self._read())

    def _read(self):
        while True:
            if len(self._buffer) >= 8:
                object_id, word = struct.unpack_from("=II", self._buffer)
                size = word >> 16
                if len(self._buffer) >= size:
                    body, self._buffer = self._buffer[8:size], self._buffer[size:]
                    return object_id, word & 0xFFFF, body
            chunk = self._sock.recv(4096)
            if not chunk:
                raise ProtocolError("the compositor closed the connection")
            self._buffer += chunk

    def _dispatch(self, object_id, opcode, body):
        if object_id == 1 and opcode == DISPLAY_ERROR:
            culprit, code, length = struct.unpack_from("=III", body)
            message = body[12:12 + length - 1].decode(errors="replace")
            raise ProtocolError(f"protocol error {code} on object {culprit}: {message}")
        if object_id == self._registry and opcode == REGISTRY_GLOBAL:
            name, length = struct.unpack_from("=II", body)
            interface = body[8:8 + length - 1].decode()
            version, = struct.unpack_from("=I", body, 8 + length + (-length % 4))
            self._globals[name] = (interface, version)
        elif object_id in self._callbacks and opcode == CALLBACK_DONE:
            self._callbacks.discard(object_id)
        # Everything else (the seat's capabilities and name, delete_id) needs no answer.
