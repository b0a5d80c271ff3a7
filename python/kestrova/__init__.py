"""Kestrova for Python: ZARVO motor controllers from test rigs and scripts.

The same core as kestrova and kestrova-cli, in Python's idiom::

    import kestrova

    with kestrova.connect("/dev/ttyUSB0", id=1) as controller:
        print(controller.info().model)
        controller.command(1, "power_on")
        controller.set("_velocity_command", 1, 1500.0)
        for sample in controller.monitor(["_velocity:1", "_current:1"], rate_hz=20, count=40):
            print(sample.time, sample.values)

Functions: ports(), scan(), connect(), build_script(), firmware_info(), objects().
Classes: Controller (from connect), Simulator (kestrova-sim for tests), and the results they
return. Failures raise kestrova.ExchangeError and its subclasses (see kestrova.errors) with the
same one-line message as kestrova-cli; bad arguments raise ValueError or TypeError.

Exchanges and transfers release the GIL, so other Python threads run meanwhile; Ctrl-C stops a
monitor or a download between two exchanges and raises KeyboardInterrupt; the controller stays
open and in order (a cancelled script download leaves the controller its previous script).
"""

from . import _kestrova
from .controller import Controller, connect
from .errors import (BadFrameError, BuildError, Error, ExchangeError, FileError, FileFormatError,
                     NoAnswerError, PortError, RefusedError, TransferError)
from .results import (BuildMessage, BuildResult, ConfigMismatch, ControllerInfo, FirmwareInfo,
                      FoundController, LoadResult, ObjectInfo, PortInfo, Sample)
from .simulator import Simulator

__all__ = [
    "ports", "scan", "connect", "build_script", "firmware_info", "objects",
    "Controller", "Simulator",
    "BuildMessage", "BuildResult", "ConfigMismatch", "ControllerInfo", "FirmwareInfo",
    "FoundController", "LoadResult", "ObjectInfo", "PortInfo", "Sample",
    "Error", "ExchangeError", "PortError", "NoAnswerError", "BadFrameError", "RefusedError",
    "TransferError", "BuildError", "FileError", "FileFormatError",
]


def ports():
    """The devices a full scan walks, in its order: FTDI adapters ("ftdi:SERIAL"), then serial
    ports, then the settings' ``scanPorts``. Returns a list of PortInfo."""
    return [PortInfo(*fields) for fields in _kestrova.ports()]


def scan(ports=None, ids=range(1, 3), baud=None, timeout_ms=30):
    """Find controllers; returns a list of FoundController.

    ports: serial device paths or tcp:// and rfc2217:// network ports to try (None: every port
    of the machine, and its FTDI adapters).
    ids: the device ids to ask on each link, a contiguous range (default 1 and 2).
    baud: the one rate to try (None: the settings' choice, every rate by default).
    timeout_ms: how long each id's answer is awaited; raise it behind a serial server across a
    network.
    The CAN bit rate for adapters comes from the settings file, as for kestrova-cli scan. A CAN
    interface that runs at another bit rate than that is named in a RuntimeWarning, and so is a
    port of ``ports`` that could not be opened, or a USB serial port of the machine that another
    program holds, with the reason.
    """
    if isinstance(ports, str):
        ports = [ports]
    ids = list(ids)
    if not ids:
        raise ValueError("ids is empty")
    first, last = min(ids), max(ids)
    if sorted(ids) != list(range(first, last + 1)):
        raise ValueError("ids must be a contiguous range, like range(1, 5)")
    found = _kestrova.scan(list(ports) if ports is not None else None, first, last, baud,
                           timeout_ms)
    return [FoundController(**entry) for entry in found]


def build_script(path):
    """Compile a script (.scr) and write its image (.bin) and listing (.asm) beside it, as the
    Script page and ``kestrova-cli script build`` do. Returns a BuildResult; a failed build is a
    result with ``ok`` False and its messages, not an exception. OSError when the file cannot be
    read."""
    result = _kestrova.build_script(str(path))
    messages = [BuildMessage(*fields) for fields in result.pop("messages")]
    return BuildResult(messages=messages, **result)


def firmware_info(path):
    """The information block of a firmware image: product id and versions (FirmwareInfo).
    OSError for a file that cannot be read, FileFormatError for one without the block."""
    return FirmwareInfo(**_kestrova.firmware_info(str(path)))


def objects():
    """The object dictionary: every object with its names, type and access (ObjectInfo)."""
    return [ObjectInfo(**entry) for entry in _kestrova.objects()]
