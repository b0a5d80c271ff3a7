"""The programs under test: kestrova-sim with its trace, and kestrova in a settings directory of
its own whose scan asks only the simulator's link."""

import os
import signal
import subprocess
import time

from desktop import Timeout, wait_until

MAIN_TITLE = "ZARVO - Kestrova"


def bin_dir():
    return os.environ["KESTROVA_BIN_DIR"]


class TraceLine:
    """One line of kestrova-sim --trace: MS DIR ID COMMAND TYPE INDEX NAME SUB VALUE [FLAG]."""

    def __init__(self, text):
        fields = text.split("\t")
        self.text = text
        self.ms = int(fields[0])
        self.direction = fields[1]
        self.device = int(fields[2])
        self.command = fields[3]
        self.type = fields[4]
        self.index = int(fields[5])
        self.name = fields[6]
        self.sub = int(fields[7])
        self.value = fields[8]
        self.flag = fields[9] if len(fields) > 9 else ""

    def number(self):
        return float(self.value)

    def __repr__(self):
        return self.text


class Trace:
    """The simulator's trace file, read as it grows."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        try:
            with open(self.path, encoding="ascii") as file:
                text = file.read()
        except FileNotFoundError:
            return []
        # The last line may still be on its way.
        return [TraceLine(line) for line in text.split("\n")[:-1]]

    def mark(self):
        """A place in the trace; later questions look only at what came after it."""
        return len(self.lines())

    def since(self, mark):
        return self.lines()[mark:]

    def writes(self, mark=0, name=None, direction="req"):
        return [line for line in self.since(mark)
                if line.command == "write" and line.direction == direction
                and (name is None or line.name == name)]

    def wait_for(self, predicate, mark=0, timeout=10, what="a trace line"):
        def found():
            for line in self.since(mark):
                if predicate(line):
                    return line
            return None
        try:
            return wait_until(found, timeout, what)
        except Timeout as error:
            tail = "\n".join(map(str, self.since(mark)[-15:]))
            raise Timeout(f"{error}; the trace ends with:\n{tail}") from None

    def wait_quiet(self, seconds=0.3, timeout=20):
        """Until nothing has been exchanged for a while (no page on show polls)."""
        def quiet():
            before = self.mark()
            time.sleep(seconds)
            return self.mark() == before
        wait_until(quiet, timeout, f"the line to be quiet for {seconds} s")

    def wait_write(self, name, sub=None, value=None, mark=0, timeout=10):
        """The answer to a write of this object, once the controller has answered it."""
        def matches(line):
            return (line.direction == "ans" and line.command == "write" and line.name == name
                    and (sub is None or line.sub == sub)
                    and (value is None or line.value != "-" and line.number() == value))
        return self.wait_for(matches, mark, timeout,
                             f"a write of {name} sub {sub} value {value}")


class Simulator:
    """kestrova-sim on a link in the session directory, with its trace; stopped by its pid."""

    def __init__(self, directory, controllers=("1:102",), extra=()):
        self.link = os.path.join(directory, "zarvo")
        self.trace = Trace(os.path.join(directory, "trace.txt"))
        self.firmware_out = os.path.join(directory, "firmware-received.bin")
        arguments = [os.path.join(bin_dir(), "sim", "kestrova-sim"), "--link", self.link,
                     "--trace", self.trace.path, "--firmware-out", self.firmware_out]
        for controller in controllers:
            arguments += ["--controller", controller]
        self.process = subprocess.Popen(arguments + list(extra), stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        ready = self.process.stdout.readline()
        if not ready.startswith("ready "):
            self.process.wait(timeout=10)
            error = self.process.stderr.read()
            self.stop()
            raise RuntimeError(f"kestrova-sim did not start: {ready}{error}")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()


def read_settings(path):
    """The keys of a Kestrova.ini as a dict of strings."""
    values = {}
    with open(path, encoding="utf-8") as file:
        for line in file:
            key, equals, value = line.rstrip("\n").partition("=")
            if equals:
                values[key] = value
    return values


def write_settings(path, values):
    with open(path, "w", encoding="utf-8") as file:
        file.write("[Property]\n")
        for key, value in values.items():
            file.write(f"{key}={value}\n")


class Kestrova:
    """The desktop program on the test's display, working in its own settings directory."""

    def __init__(self, desktop, home, sim, settings=None):
        self.desktop = desktop
        self.home = home
        self.settings_path = os.path.join(home, "Kestrova.ini")
        # Only the simulator's link, one id, one baud rate: a scan takes a moment, not minutes.
        # A response time-out that a busy test machine cannot overrun: the tests are about
        # windows, not about the line's timing.
        values = {"scanBegin": 1, "scanEnd": 1, "comBaudrate": 4, "trTimeout": 300,
                  "scanPorts": sim.link}
        values.update(settings or {})
        write_settings(self.settings_path, values)
        environment = dict(desktop.env, KESTROVA_HOME=home, QT_QPA_PLATFORM="xcb",
                           QT_ACCESSIBILITY="0", LC_ALL="C.UTF-8")
        environment.pop("QT_SCALE_FACTOR", None)
        self.log_path = os.path.join(home, "kestrova.log")
        self.log = open(self.log_path, "w", encoding="utf-8")
        self.process = subprocess.Popen([os.path.join(bin_dir(), "src", "gui", "kestrova")],
                                        env=environment, cwd=home, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        self.main = desktop.wait_window(MAIN_TITLE, timeout=20)
        desktop.focus(self.main)

    def settings(self):
        return read_settings(self.settings_path)

    def exited(self):
        return self.process.poll() is not None

    def wait_exit(self, timeout=10):
        wait_until(self.exited, timeout, "kestrova to end")
        return self.process.returncode

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
