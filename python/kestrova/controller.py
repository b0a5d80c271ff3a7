"""kestrova.Controller: one controller on an open link."""

import os
import time

from . import _kestrova
from .errors import BuildError, ExchangeError, PortError
from .results import ConfigMismatch, ControllerInfo, LoadResult, Sample

def _is_image_path(path):
    return str(path).lower().endswith(".bin")


def _parse_monitored(item):
    """"_velocity:1", ("_velocity", 1), 124 -> (object, sub-index)."""
    if isinstance(item, tuple):
        obj, sub = item
        return obj, int(sub)
    if isinstance(item, str) and ":" in item:
        name, sub = item.rsplit(":", 1)
        try:
            return name, int(sub)
        except ValueError:
            raise ValueError(f"monitor: sub-index must be 0 to 255, not '{sub}'") from None
    return item, 0


class Controller(_kestrova.Link):
    """A controller reached through a serial port, or over CAN behind a USB-CAN adapter.

    Made by kestrova.connect(); a context manager that closes its link. Objects are named by a
    short or long dictionary name ("_vc", "_velocity_command") or an index; ``sub`` is the motor
    or channel number (0 for controller-wide objects). Integer objects read as int, float
    objects as float; ``kind="int"`` or ``"float"`` overrides the dictionary.
    """

    def __init__(self, port, id=1, baud=115200, can=False, can_bitrate=1000, timeout_ms=30):
        super().__init__(str(port), id, baud, can, can_bitrate, timeout_ms)
        self._options = dict(baud=baud, can_bitrate=can_bitrate, timeout_ms=timeout_ms)

    def __enter__(self):
        return self

    def __exit__(self, *exc_info):
        self.close()
        return False

    def __repr__(self):
        state = "open" if self.is_open else "closed"
        return f"<kestrova.Controller id {self.id} on {self.port} ({state})>"

    def info(self):
        """Identify the controller: model, versions and channel counts (ControllerInfo)."""
        identity = self.identify()
        return ControllerInfo(model=_kestrova.model_name(identity["product_id"]), **identity)

    def run_script(self):
        """Start the controller's script."""
        self._system_command(_kestrova.RUN_SCRIPT, "script run")

    def stop_script(self):
        """Stop the controller's script."""
        self._system_command(_kestrova.STOP_SCRIPT, "script stop")

    def config_save(self, path):
        """Read the controller's configuration into a .cfg file, as the Configuration page saves
        it. Returns the number of values read; a value that could not be read is saved as "---".
        """
        summary = self._save_configuration(os.fspath(path))
        return summary["reads"] - summary["failed_reads"]

    def config_load(self, path, verify=False):
        """Write every value of a .cfg file. A refused write raises ExchangeError unless verify
        is True; then each value is read back and the result lists what the controller limited
        or refused (LoadResult.mismatches, LoadResult.ok)."""
        if verify:
            summary = self._load_and_verify_configuration(os.fspath(path))
            mismatches = tuple(ConfigMismatch(**m) for m in summary["mismatches"])
            return LoadResult(summary["writes"], 0, mismatches)
        summary = self._load_configuration(os.fspath(path))
        return LoadResult(summary["writes"], summary["skipped_lines"], ())

    def config_diff(self, path):
        """Read every object of a .cfg file from the controller; returns the values it holds
        otherwise (ConfigMismatch, kind "differs", or "unread" when a read failed). Empty when
        the controller matches the file."""
        return [ConfigMismatch(**m) for m in self._diff_configuration(os.fspath(path))]

    def download_script(self, path_or_image, progress=None):
        """Send a script to the controller: a .scr source (built first), a .bin image, a
        BuildResult or the image bytes. progress(words_sent, word_count) is called from this
        thread before the first word and after each; an exception from it, or Ctrl-C, stops the
        download before its next word (the controller keeps its previous script). Returns the
        size the controller acknowledged."""
        image = self._image_of(path_or_image)
        return self._download_image(image, progress)

    def script_variables(self, image=None):
        """The script's variables. Without an image: a list of values, as many as the controller
        answers for. With the script's image (.bin path, its .scr, or a BuildResult): a dict by
        variable name."""
        if image is None:
            count = self._count_script_variables()
            return [self._script_variable(n) for n in range(1, count + 1)]
        names = self._variable_names(image)
        return {name or str(n): self._script_variable(n)
                for n, name in enumerate(names, start=1)}

    def monitor(self, objects, rate_hz=10.0, count=None):
        """Yield a Sample every 1/rate_hz seconds with the values of ``objects`` ("_velocity:1",
        ("_current", 2), "_bv"), for ``count`` rounds or until the loop stops. A read that fails
        in the first round raises, and so does a port that fails later (PortError: a device
        unplugged); other failed reads give None (a frame lost in a long recording).
        Ctrl-C raises KeyboardInterrupt between two exchanges."""
        if not 0.01 <= rate_hz <= 1000.0:
            raise ValueError(f"monitor: rate_hz must be 0.01 to 1000, not {rate_hz}")
        if count is not None and count < 0:
            raise ValueError(f"monitor: count must not be negative, not {count}")
        monitored = [_parse_monitored(item) for item in objects]
        if not monitored:
            raise ValueError("monitor: no objects given")
        return self._monitor(monitored, 1.0 / rate_hz, count)

    def firmware_update(self, path, boot_port=None, progress=None, boot_baud=115200,
                        boot_timeout_ms=3000):
        """Replace the controller's firmware: check the image's product id against the
        controller, ask for its boot loader and send the image over ``boot_port`` (default: this
        link's port; needed over CAN). progress(position, total) as for download_script. The
        link is closed for the transfer and opened again afterwards."""
        from . import firmware_info
        info = firmware_info(path)
        if info.product_id == 0:
            raise ValueError(f"firmware update: {path}: the image names no controller model")
        if boot_port is None and self.can:
            raise ValueError("firmware update over CAN needs boot_port (the controller's own "
                             "serial port)")
        self._hand_over_to_boot_loader(info.product_id)
        self.close()
        try:
            _kestrova.send_firmware(os.fspath(path), boot_port or self.port, boot_baud,
                                    boot_timeout_ms, progress)
        finally:
            try:
                self.open()
            except Exception:
                pass  # the next call says the link is closed

    def _monitor(self, monitored, period, count):
        origin = time.monotonic()
        schedule = origin  # moves on past rounds that ran late, which are not made up
        rounds = 0
        while count is None or rounds < count:
            due = schedule + rounds * period
            now = time.monotonic()
            if due > now:
                time.sleep(due - now)
            elif now - due > period:
                schedule += (now - due) // period * period
            taken = time.monotonic()
            values = []
            for obj, sub in monitored:
                try:
                    values.append(self.get(obj, sub))
                except ExchangeError as error:
                    if rounds == 0 or isinstance(error, PortError):
                        raise
                    values.append(None)
            yield Sample(taken - origin if rounds else 0.0, tuple(values))
            rounds += 1

    @staticmethod
    def _image_of(path_or_image):
        if isinstance(path_or_image, (bytes, bytearray)):
            return bytes(path_or_image)
        if hasattr(path_or_image, "image") and hasattr(path_or_image, "messages"):
            return Controller._built_image(path_or_image)
        path = os.fspath(path_or_image)
        if _is_image_path(path):
            return _kestrova.read_image(path)["bytes"]
        from . import build_script
        return Controller._built_image(build_script(path))

    @staticmethod
    def _built_image(result):
        if not result.ok:
            first = f": {result.messages[0]}" if result.messages else ""
            raise BuildError(f"{result.summary}{first}", result.messages)
        return result.image

    @staticmethod
    def _variable_names(image):
        if hasattr(image, "image_path"):
            path = image.image_path
        else:
            path = os.fspath(image)
            if not _is_image_path(path):
                path = os.path.splitext(path)[0] + ".bin"
        return _kestrova.read_image(path)["variable_names"]


def connect(port, id=1, baud=115200, can=False, can_bitrate=1000, timeout_ms=30):
    """Open the controller with device id ``id`` on ``port`` (a serial device, a
    pseudo-terminal, a serial server's "tcp://HOST:PORT" or "rfc2217://HOST:PORT", or with
    can=True a CAN channel: the maker's USB-CAN adapter as a serial path or "ftdi:SERIAL",
    "socketcan:can0", or "slcan:/dev/ttyACM0" for a serial-line CAN adapter). A network
    connection that ends is made again by the next exchange.
    Returns a Controller; use it in a ``with`` block so its port is freed. Opening sends
    nothing: the first exchange tells whether the controller is there. PortError when the port
    cannot be opened; ValueError for bad arguments."""
    return Controller(port, id=id, baud=baud, can=can, can_bitrate=can_bitrate,
                      timeout_ms=timeout_ms)
