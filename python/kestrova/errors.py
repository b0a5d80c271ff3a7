"""The exceptions kestrova raises.

Every failure of a controller exchange is an ExchangeError whose message is the same one line
kestrova-cli prints ("reading _velocity (124) sub-index 1 of device 1 on /dev/ttyUSB0: no
answer"); its ``reason`` attribute holds the last words alone ("no answer"). Bad arguments raise
ValueError or TypeError before anything is sent.
"""


class Error(Exception):
    """Base of every failure kestrova reports."""

    def __init__(self, message, reason=None):
        super().__init__(message)
        #: What went wrong in a few words ("no answer", "bad frame (checksum)"), or None.
        self.reason = reason


class ExchangeError(Error):
    """A controller exchange or transfer failed."""


class PortError(ExchangeError):
    """The port could not be opened, written or kept open, or the connection is closed."""


class NoAnswerError(ExchangeError):
    """The controller did not answer (in full) within the response time-out."""


class BadFrameError(ExchangeError):
    """An answer arrived but was spoilt: bad frame, checksum, another device or object."""


class RefusedError(ExchangeError):
    """The controller answered with an error: unknown object, sub-index or refused value."""


class TransferError(ExchangeError):
    """A firmware transfer to the boot loader failed."""


class BuildError(Error):
    """A script did not compile; ``messages`` holds the build messages."""

    def __init__(self, message, messages=()):
        super().__init__(message)
        #: The build messages (kestrova.BuildMessage).
        self.messages = list(messages)


class FileError(Error, OSError):
    """A configuration file or build output could not be written or opened."""


class FileFormatError(Error, ValueError):
    """A file is not what it should be: no script image, no firmware information block."""
