"""Every X drag-and-drop message on a display, as the clients receive them (the RECORD extension
through libXtst and ctypes): which window asked about a drop at which point, and what each drop
target answered. A drag from another program (a file manager) tells nothing of the answers it
gets; this is how a test learns whether the target accepted before it releases the button.

    with XdndWatch(display) as watch:
        ...drag...
        watch.wait_for_answers(target)        # every position sent to target answered
        assert watch.last_status(target).accepted
"""

import ctypes
import ctypes.util
import threading
from dataclasses import dataclass

from private_desktop import wait_until
from x_screen import libx11 as _x11, open_display

_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")

_CLIENT_MESSAGE = 33
_FROM_SERVER = 0  # XRecordFromServer: events and replies going to a client
_ALL_CLIENTS = 3  # XRecordAllClients
_MESSAGES = ("XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop",
             "XdndFinished")
_ACTIONS = ("XdndActionCopy", "XdndActionMove", "XdndActionLink", "XdndActionAsk",
            "XdndActionPrivate")


class _Range8(ctypes.Structure):
    _fields_ = [("first", ctypes.c_ubyte), ("last", ctypes.c_ubyte)]


class _Range16(ctypes.Structure):
    _fields_ = [("first", ctypes.c_ushort), ("last", ctypes.c_ushort)]


class _ExtRange(ctypes.Structure):
    _fields_ = [("ext_major", _Range8), ("ext_minor", _Range16)]


class _Range(ctypes.Structure):
    _fields_ = [("core_requests", _Range8), ("core_replies", _Range8),
                ("ext_requests", _ExtRange), ("ext_replies", _ExtRange),
                ("delivered_events", _Range8), ("device_events", _Range8),
                ("errors", _Range8), ("client_started", ctypes.c_int),
                ("client_died", ctypes.c_int)]


class _InterceptData(ctypes.Structure):
    _fields_ = [("id_base", ctypes.c_ulong), ("server_time", ctypes.c_ulong),
                ("client_seq", ctypes.c_ulong), ("category", ctypes.c_int),
                ("client_swapped", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("data_len", ctypes.c_ulong)]


_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(_InterceptData))
_xtst.XRecordAllocRange.restype = ctypes.POINTER(_Range)
_xtst.XRecordCreateContext.restype = ctypes.c_ulong
_xtst.XRecordCreateContext.argtypes = [ctypes.c_void_p, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.c_int,
                                       ctypes.POINTER(ctypes.POINTER(_Range)), ctypes.c_int]
_xtst.XRecordEnableContext.argtypes = [ctypes.c_void_p, ctypes.c_ulong, _CALLBACK,
                                       ctypes.c_void_p]
_xtst.XRecordDisableContext.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xtst.XRecordFreeContext.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xtst.XRecordFreeData.argtypes = [ctypes.POINTER(_InterceptData)]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]


@dataclass(frozen=True)
class Message:
    """One drag-and-drop client message: its kind ("XdndPosition", ...), the window it went to,
    the window that sent it (data word 0), and for a position the pointer's root point, for a
    status whether the target accepts and the action it offers ("copy", "none", ...)."""
    kind: str
    to: int
    sender: int
    point: tuple = None
    accepted: bool = None
    action: str = None

    def __str__(self):
        if self.kind == "XdndPosition":
            return f"{self.kind} {self.sender:#x} -> {self.to:#x} at {self.point}"
        if self.kind == "XdndStatus":
            return (f"{self.kind} {self.sender:#x} -> {self.to:#x} accept "
                    f"{int(self.accepted)} action {self.action}")
        return f"{self.kind} {self.sender:#x} -> {self.to:#x}"


class XdndWatch:
    """Records the drag-and-drop messages of every client from `start` (or the `with`) on."""

    def __init__(self, display):
        self.display = display
        self._lock = threading.Lock()
        self._messages = []
        self._callback = _CALLBACK(self._intercepted)
        self._thread = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        self._control = open_display(self.display)
        self._data = open_display(self.display)
        atoms = {}
        for name in _MESSAGES + _ACTIONS:
            atoms[_x11.XInternAtom(self._control, name.encode(), 0)] = name
        self._kinds = {atom: name for atom, name in atoms.items() if name in _MESSAGES}
        self._actions = {atom: name[len("XdndAction"):].lower() for atom, name in atoms.items()
                         if name in _ACTIONS}
        ranges = _xtst.XRecordAllocRange()
        ranges.contents.delivered_events.first = _CLIENT_MESSAGE
        ranges.contents.delivered_events.last = _CLIENT_MESSAGE
        clients = ctypes.c_ulong(_ALL_CLIENTS)
        self._context = _xtst.XRecordCreateContext(self._control, 0, ctypes.byref(clients), 1,
                                                   ctypes.byref(ranges), 1)
        _x11.XFree(ranges)
        if not self._context:
            raise RuntimeError("the X server offers no RECORD context")
        # The context is known to the server before the data connection asks to enable it.
        _x11.XSync(self._control, 0)
        self._enabled = threading.Event()

        def record():
            _xtst.XRecordEnableContext(self._data, self._context, self._callback, None)

        self._thread = threading.Thread(target=record, name="xdnd-watch", daemon=True)
        self._thread.start()
        # Recording has begun once the server has sent its first (start-of-data) reply.
        wait_until(self._enabled.is_set, timeout=10, what="the RECORD context to start")

    def stop(self):
        if not self._thread:
            return
        _xtst.XRecordDisableContext(self._control, self._context)
        _x11.XFlush(self._control)
        self._thread.join(timeout=10)
        _xtst.XRecordFreeContext(self._control, self._context)
        _x11.XCloseDisplay(self._control)
        if not self._thread.is_alive():
            _x11.XCloseDisplay(self._data)
        self._thread = None

    def _intercepted(self, _closure, data):
        try:
            record = data.contents
            self._enabled.set()
            if record.category == _FROM_SERVER and record.data_len * 4 >= 32:
                self._take(bytes(record.data[:32]))
        finally:
            _xtst.XRecordFreeData(data)

    def _take(self, event):
        if event[0] & 0x7F != _CLIENT_MESSAGE or event[1] != 32:
            return
        word = [int.from_bytes(event[i:i + 4], "little") for i in range(4, 32, 4)]
        to, message_type, data = word[0], word[1], word[2:]
        kind = self._kinds.get(message_type)
        if not kind:
            return
        message = Message(kind, to, data[0])
        if kind == "XdndPosition":
            message = Message(kind, to, data[0], point=(data[2] >> 16, data[2] & 0xFFFF))
        elif kind == "XdndStatus":
            message = Message(kind, to, data[0], accepted=bool(data[1] & 1),
                              action=self._actions.get(data[4], "none" if not data[4] else
                                                       hex(data[4])))
        with self._lock:
            self._messages.append(message)

    # ---- what was seen ---------------------------------------------------------------------

    def messages(self):
        with self._lock:
            return list(self._messages)

    def log(self):
        """Every message seen, one a line."""
        return "\n".join(str(m) for m in self.messages())

    def positions_to(self, target):
        return [m for m in self.messages() if m.kind == "XdndPosition" and m.to == target]

    def statuses_from(self, target):
        return [m for m in self.messages() if m.kind == "XdndStatus" and m.sender == target]

    def last_status(self, target):
        statuses = self.statuses_from(target)
        return statuses[-1] if statuses else None

    def wait_for_positions(self, target, timeout=30):
        """Waits until a drag has told `target` of a position."""
        self._wait(lambda: self.positions_to(target), timeout,
                   f"a drag position sent to window {target:#x}")

    def wait_for_answers(self, target, timeout=30):
        """Waits until `target` has answered every position sent to it (at least one); returns
        its last answer."""
        def answered():
            positions = self.positions_to(target)
            statuses = self.statuses_from(target)
            return statuses[-1] if positions and len(statuses) >= len(positions) else None
        return self._wait(answered, timeout,
                          f"window {target:#x} to answer every drag position")

    def wait_for(self, kind, to=None, sender=None, timeout=30):
        """Waits for a message of `kind` to window `to` or from window `sender`; returns it."""
        def seen():
            return next((m for m in self.messages() if m.kind == kind
                         and (to is None or m.to == to)
                         and (sender is None or m.sender == sender)), None)
        return self._wait(seen, timeout, f"{kind}")

    def _wait(self, predicate, timeout, what):
        try:
            return wait_until(predicate, timeout=timeout, what=what)
        except AssertionError as e:
            raise AssertionError(f"{e}; the drag's messages:\n{self.log()}") from None
