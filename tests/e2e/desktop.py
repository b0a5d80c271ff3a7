"""A virtual X display and the hands on it: Xvfb started on a free display number, xdotool for
the mouse, the keyboard and window moves, ImageMagick's import for screenshots.

Everything a test does to the program passes through the X server as real input events, so the
program's window system rules (modality, focus, which window is in front) apply as they would to
a person."""

import ctypes
import ctypes.util
import os
import subprocess
import time


class Timeout(AssertionError):
    pass


def wait_until(condition, timeout, what):
    """Polls condition() until it returns something true; that value is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Timeout(f"waited {timeout} s for {what}")
        time.sleep(0.05)


class XServer:
    """Xvfb on the first free display; stopped by its pid."""

    def __init__(self, width=1600, height=1200):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    self.stop()
                    raise RuntimeError("Xvfb ended before it named its display")
                number += chunk
        self.display = ":" + number.decode().strip()
        self.size = (width, height)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Screenshot:
    """The whole screen as RGB pixels."""

    def __init__(self, width, height, pixels):
        self.width = width
        self.height = height
        self.pixels = pixels

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset:offset + 3])

    def count(self, left, top, width, height, predicate):
        """How many pixels of the rectangle satisfy predicate((r, g, b))."""
        found = 0
        for y in range(max(top, 0), min(top + height, self.height)):
            row = y * self.width * 3
            for x in range(max(left, 0), min(left + width, self.width)):
                offset = row + x * 3
                if predicate((self.pixels[offset], self.pixels[offset + 1],
                              self.pixels[offset + 2])):
                    found += 1
        return found


def parse_ppm(data):
    """A binary PPM (P6, maxval 255) as a Screenshot."""
    fields = []
    position = 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position) + 1
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError("not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    position += 1  # the single whitespace after maxval
    return Screenshot(width, height, data[position:position + width * height * 3])


class WindowGeometry:
    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height

    def __repr__(self):
        return f"{self.width}x{self.height}+{self.x}+{self.y}"


class Desktop:
    """xdotool on one display. Windows are found by their exact title."""

    def __init__(self, display):
        self.display = display
        self.env = dict(os.environ, DISPLAY=display)
        self._xlib = None

    def xdotool(self, *arguments, check=True):
        result = subprocess.run(["xdotool", *map(str, arguments)], env=self.env,
                                capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(map(str, arguments))}: {result.stderr}")
        return result.stdout

    # Windows

    def windows(self, title):
        """Ids of the mapped windows with this exact title."""
        output = self.xdotool("search", "--onlyvisible", "--name", f"^{title}$", check=False)
        return [int(line) for line in output.split()]

    def wait_window(self, title, timeout=10):
        return wait_until(lambda: (self.windows(title) or [None])[0], timeout,
                          f'the window "{title}" to appear')

    def wait_gone(self, title, timeout=10):
        wait_until(lambda: not self.windows(title), timeout, f'the window "{title}" to go')

    def geometry(self, window):
        fields = {}
        for line in self.xdotool("getwindowgeometry", "--shell", window).splitlines():
            key, _, value = line.partition("=")
            fields[key] = int(value)
        return WindowGeometry(fields["X"], fields["Y"], fields["WIDTH"], fields["HEIGHT"])

    def screen_size(self):
        width, height = self.xdotool("getdisplaygeometry").split()
        return int(width), int(height)

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", window)

    def move_window(self, window, x, y):
        self.xdotool("windowmove", "--sync", window, x, y)

    def close_box(self, window):
        """What a window manager sends when its close box is clicked: WM_DELETE_WINDOW."""
        xlib = self._x11()
        display = xlib.XOpenDisplay(self.display.encode())
        if not display:
            raise RuntimeError(f"cannot open display {self.display}")
        try:
            protocols = xlib.XInternAtom(display, b"WM_PROTOCOLS", False)
            delete = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", False)
            event = _XClientMessageEvent()
            event.type = 33  # ClientMessage
            event.window = window
            event.message_type = protocols
            event.format = 32
            event.data[0] = delete
            event.data[1] = 0  # CurrentTime
            xlib.XSendEvent(display, window, False, 0, ctypes.byref(event))
            xlib.XFlush(display)
        finally:
            xlib.XCloseDisplay(display)

    def _x11(self):
        if self._xlib is None:
            xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
            xlib.XOpenDisplay.restype = ctypes.c_void_p
            xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
            xlib.XInternAtom.restype = ctypes.c_ulong
            xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
            xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_long, ctypes.c_void_p]
            xlib.XFlush.argtypes = [ctypes.c_void_p]
            xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
            self._xlib = xlib
        return self._xlib

    # Mouse and keyboard

    def mouse_location(self):
        fields = dict(line.split("=") for line in
                      self.xdotool("getmouselocation", "--shell").split())
        return int(fields["X"]), int(fields["Y"])

    def move_mouse(self, window, x, y):
        geometry = self.geometry(window)
        target = (geometry.x + x, geometry.y + y)
        # --sync waits for the pointer to move, which it never does when it is there already.
        if self.mouse_location() != target:
            self.xdotool("mousemove", "--sync", *target)

    def click(self, window, x, y, button=1, repeat=1):
        self.move_mouse(window, x, y)
        self.xdotool("click", "--repeat", repeat, "--delay", 80, button)

    def double_click(self, window, x, y):
        self.click(window, x, y, repeat=2)

    def triple_click(self, window, x, y):
        """Selects the whole text of a box."""
        self.click(window, x, y, repeat=3)

    def drag(self, window, start, end, steps=8):
        self.move_mouse(window, *start)
        self.xdotool("mousedown", 1)
        for step in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * step // steps
            y = start[1] + (end[1] - start[1]) * step // steps
            self.move_mouse(window, x, y)
            time.sleep(0.02)
        self.xdotool("mouseup", 1)

    def wheel(self, window, x, y, up=True, notches=1):
        self.move_mouse(window, x, y)
        self.xdotool("click", "--repeat", notches, "--delay", 80, 4 if up else 5)

    def key(self, *keys):
        self.xdotool("key", "--delay", 60, *keys)

    def type(self, text):
        self.xdotool("type", "--delay", 30, text)

    def screenshot(self):
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                              capture_output=True, check=True, timeout=30).stdout
        return parse_ppm(data)


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                ("pad", ctypes.c_long * 12)]
