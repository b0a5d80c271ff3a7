"""kestrova.Simulator: a virtual controller (kestrova-sim) for tests and offline work."""

import os
import selectors
import shutil
import signal
import subprocess
import tempfile
import time

_READY_TIMEOUT_S = 10.0


def _simulator_program():
    """kestrova-sim: $KESTROVA_SIM, the build tree's own, or the one on PATH."""
    if os.environ.get("KESTROVA_SIM"):
        return os.environ["KESTROVA_SIM"]
    try:
        from ._build_tree import SIMULATOR

        if os.path.exists(SIMULATOR):
            return SIMULATOR
    except ImportError:
        pass
    found = shutil.which("kestrova-sim")
    if found is None:
        raise FileNotFoundError("kestrova-sim is not on PATH (or set KESTROVA_SIM)")
    return found


def _fault_arguments(faults):
    if faults is None:
        return []
    items = faults.items() if isinstance(faults, dict) else faults
    arguments = []
    for item in items:
        kind, percent = item.split(":", 1) if isinstance(item, str) else item
        arguments += ["--fault", f"{kind}:{percent}"]
    return arguments


class Simulator:
    """Runs kestrova-sim while the ``with`` block lasts and yields its port::

        with kestrova.Simulator(controllers=[(1, 102)]) as port:
            with kestrova.connect(port) as controller:
                print(controller.get("_bv"))

    controllers: (device id, product id) pairs on one line (product ids of the model table:
    102 two brushed motors, 111 one brushless ...). adapter: the line is a USB-CAN adapter and
    the controllers sit on its CAN bus (connect with can=True). slcan: the line is a serial-line
    CAN adapter instead (connect to "slcan:" + port with can=True). wire_delay: answers take the time
    the bytes need on a real wire. faults: {"drop": 10, "checksum": 5} or ["drop:10"], answers
    spoilt at these percentages. baud, state, firmware_out and seed are kestrova-sim's options of
    the same names. The program is $KESTROVA_SIM, else the build tree's own when the package
    runs from there, else kestrova-sim on PATH.
    """

    def __init__(self, controllers=((1, 102),), adapter=False, wire_delay=False, faults=None,
                 baud=None, state=None, firmware_out=None, seed=None, slcan=False):
        arguments = [_simulator_program()]
        for device_id, product_id in controllers:
            arguments += ["--controller", f"{int(device_id)}:{int(product_id)}"]
        if adapter:
            arguments.append("--adapter")
        if slcan:
            arguments.append("--slcan")
        if wire_delay:
            arguments.append("--wire-delay")
        arguments += _fault_arguments(faults)
        for option, value in (("--baud", baud), ("--state", state),
                              ("--firmware-out", firmware_out), ("--seed", seed)):
            if value is not None:
                arguments += [option, str(value)]
        self._arguments = arguments
        self._process = None
        #: The pseudo-terminal the controllers answer on, while running.
        self.port = None

    def start(self):
        """Start kestrova-sim and wait for its line; returns the port."""
        if self._process is not None:
            return self.port
        # A file, not a pipe: nobody drains stderr while the simulator serves.
        self._errors = tempfile.TemporaryFile(mode="w+")
        process = subprocess.Popen(self._arguments, stdout=subprocess.PIPE,
                                   stderr=self._errors, text=True)
        self._process = process
        try:
            self.port = self._wait_until_ready(process, self._errors)
        except BaseException:
            self.stop()
            raise
        return self.port

    def stop(self):
        """Stop kestrova-sim (SIGTERM, then SIGKILL after 5 s)."""
        process, self._process = self._process, None
        self.port = None
        if process is None:
            return
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        process.stdout.close()
        self._errors.close()

    @property
    def running(self):
        """True while kestrova-sim runs."""
        return self._process is not None and self._process.poll() is None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc_info):
        self.stop()
        return False

    @staticmethod
    def _wait_until_ready(process, errors):
        deadline = time.monotonic() + _READY_TIMEOUT_S
        with selectors.DefaultSelector() as selector:
            selector.register(process.stdout, selectors.EVENT_READ)
            while time.monotonic() < deadline:
                if not selector.select(timeout=deadline - time.monotonic()):
                    break
                line = process.stdout.readline()
                if not line:
                    break
                if line.startswith("ready "):
                    return line.split(" ", 1)[1].strip()
        problem = "no 'ready' line"
        if process.poll() is not None:
            errors.seek(0)
            problem = errors.read() or f"exit status {process.returncode}"
        raise RuntimeError(f"kestrova-sim did not start: {problem.strip()}")
