"""Where a person clicks: points in window coordinates (from the window's top-left corner) of the
controls that the keyboard does not reach simply. Measured on the program at 96 dpi with the
DejaVu fonts that install-deps.sh installs; one table to update when a layout changes."""

# The main window "ZARVO - Kestrova".
MAIN = {
    "Comm. Ports Cfg.": (73, 65),
    "Scan Devices": (192, 65),
    "controller selector": (564, 65),
    "Real-time Plot": (941, 65),
    "Firmware Update": (1061, 65),
    "stop sign": (1204, 46),
}
TABS = {
    "Controller List": (84, 101),
    "Motor Control": (209, 101),
    "IO Monitoring": (334, 101),
    "Configuration": (460, 101),
    "Script": (562, 101),
}

# Pages, in the main window's coordinates.
CONTROLLER_LIST = {
    "row 1 tick": (32, 158),
    "Update Auto.": (29, 651),
    "row 1 Velocity (RPM)": (1068, 158),
    "Power ON": (468, 651),
    "Go Velocity": (1102, 651),
}
MOTOR_CONTROL = {
    "Power ON": (813, 282),
    "velocity slider": (614, 188),  # the handle at rest, in the middle of the track
    "velocity slider right": (850, 188),
    "velocity box": (948, 192),
    "velocity Go": (1040, 192),
}
IO_MONITORING = {
    "DO1": (489, 164),
    "temp 1 tick": (876, 181),
    "temp 1 Write": (1155, 181),
    "Write": (1177, 639),
}
CONFIGURATION = {
    "Read Configurations": (1131, 135),
    "Write Configurations": (1131, 163),
    "Save to File": (1131, 392),
    "User Values": (632, 157),  # the first group of the right-hand tree
    "User Value 1 value": (773, 178),  # its first row, once expanded
    "Analog Inputs": (640, 220),  # the fourth group of the right-hand tree
    "Calibration ...": (775, 346),  # of analog input 1, once channel 1 is expanded
}
SCRIPT = {
    "editor": (418, 313),
    "Save": (890, 135),
    "Build": (976, 135),
    "Download": (1062, 135),
    "Script Run/Stop": (1159, 135),
    "first message": (120, 570),
}

# The plot window "Real-time Plot".
PLOT = {
    "Objects Selection": (62, 14),
    "Pause": (668, 14),
    "Save CSV...": (753, 14),
    "chart": (418, 199),
    "chart area": (70, 45),  # top-left of the drawing, inside the value axis
}

# The firmware wizard "Firmware Update Dialog": its buttons keep their place from the window's
# bottom-right corner on every page.
WIZARD_FROM_BOTTOM_RIGHT = {
    "Next": (138, 23),
    "Cancel": (52, 23),
}

# The controller selector's text, in window coordinates.
SELECTOR_BOX = (250, 55, 600, 20)
