"""The values kestrova returns."""

from typing import NamedTuple, Optional, Tuple


class PortInfo(NamedTuple):
    """A device the scan walks."""
    path: str         #: "/dev/ttyUSB0", or "ftdi:SERIAL" for an FTDI USB-CAN adapter
    stable_name: str  #: the /dev/serial/by-id name, or ""
    description: str  #: USB manufacturer and product, "from scanPorts", or "-"


class FoundController(NamedTuple):
    """A controller the scan found; connect(port, id, can=can) reaches it."""
    port: str
    id: int
    can: bool  #: behind a USB-CAN adapter on ``port``
    model: str
    name: str  #: as the Controller List shows it: "<link> #<id> - <model>"
    product_id: int
    motors: int
    digital_inputs: int
    digital_outputs: int
    analog_inputs: int
    pulse_inputs: int


class ControllerInfo(NamedTuple):
    """A controller's identity (Controller.info())."""
    port: str
    id: int
    model: str
    vendor_id: int
    product_id: int
    motor_type: int  #: 1 for brushless motors (Hall sensors)
    reported_device_id: int
    software_version: float
    hardware_version: float
    digital_inputs: int
    digital_outputs: int
    analog_inputs: int
    pulse_inputs: int
    motors: int


class Sample(NamedTuple):
    """One round of Controller.monitor()."""
    time: float  #: seconds from the first round
    values: Tuple[Optional[float], ...]  #: in the order asked; None where a read failed


class ConfigMismatch(NamedTuple):
    """A configuration value the controller holds otherwise than the file."""
    index: int
    sub_index: int
    name: str
    file_value: str
    controller_value: str  #: "---" when it could not be read
    kind: str  #: "differs", "unread", "limited", "refused" or "unchecked"
    reason: str  #: for "unread" and "refused": why ("no answer", "error answer")
    line: str  #: "index,sub  name  file-value  controller-value", as kestrova-cli prints it

    def __str__(self):
        return self.line


class LoadResult(NamedTuple):
    """What config_load wrote."""
    writes: int  #: value lines written
    skipped_lines: int  #: lines without a usable value (only without verify)
    mismatches: Tuple[ConfigMismatch, ...]  #: with verify: what was limited or refused

    @property
    def ok(self):
        """True when every value was taken as written (or when not verified)."""
        return not any(m.kind != "unchecked" for m in self.mismatches)


class BuildMessage(NamedTuple):
    """One message of a script build."""
    file: str
    line: int
    column: int
    text: str

    def __str__(self):
        return f"{self.file}({self.line}) : Error : {self.text}"


class BuildResult(NamedTuple):
    """The outcome of build_script()."""
    messages: list
    summary: str  #: ">>> FILE - N error(s), build succeeded|failed"
    error_count: int
    image_path: str
    listing_path: str
    image: bytes  #: the image file (empty after a failed build)
    listing: str  #: the listing (empty after a failed build)

    @property
    def ok(self):
        return self.error_count == 0


class FirmwareInfo(NamedTuple):
    """The information block of a firmware image."""
    path: str
    size: int
    product_id: int
    software_version: float
    hardware_version: float


class ObjectInfo(NamedTuple):
    """One object of the dictionary."""
    index: int
    short_name: str
    name: str
    type: str  #: "int8", "int16", "int32" or "float"
    readable: bool
    writable: bool
    sub_index: str  #: what the sub-index counts: "controller", "motor", "analog_input", ...
