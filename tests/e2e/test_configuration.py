"""The "Configuration" page: read, edit in the tree, write, save to a file, calibrate."""

import re

from places import CONFIGURATION
from session import MAIN_TITLE
from desktop import wait_until
from steps import open_tab, scan


def wait_for_work_to_end(session):
    """Reading, writing and saving run behind a modal progress window of the main window's
    title; the line falls quiet when they are done (this page does not poll)."""
    session.sim.trace.wait_quiet()
    wait_until(lambda: session.desktop.windows(MAIN_TITLE) == [session.app.main], 10,
               "the progress window to go")


def test_a_value_typed_into_the_tree_is_written_and_saved_to_a_file(session):
    app = session.start()
    scan(session)
    open_tab(session, "Configuration")
    desktop, trace = session.desktop, session.sim.trace

    mark = trace.mark()
    desktop.click(app.main, *CONFIGURATION["Read Configurations"])
    trace.wait_for(lambda line: line.name == "_user_value", mark, what="the configuration read")
    wait_for_work_to_end(session)

    desktop.click(app.main, *CONFIGURATION["User Values"])
    desktop.key("Right")
    desktop.click(app.main, *CONFIGURATION["User Value 1 value"])
    desktop.key("ctrl+a")
    desktop.type("77")
    desktop.key("Return")
    assert not trace.writes(mark), "nothing reaches the controller before the Write"

    mark = trace.mark()
    desktop.click(app.main, *CONFIGURATION["Write Configurations"])
    trace.wait_write("_user_value", sub=1, value=77, mark=mark)
    wait_for_work_to_end(session)

    saved = session.path("motors.cfg")
    desktop.click(app.main, *CONFIGURATION["Save to File"])
    chooser = desktop.wait_window("Save Configuration", timeout=5)
    desktop.focus(chooser)
    desktop.key("ctrl+a")
    desktop.type(saved)
    desktop.key("Return")
    desktop.wait_gone("Save Configuration")
    wait_until(lambda: _has_line(saved, r"^I, 56, 1 = 77 +\t# user_value$"), 10,
               "the saved file to hold the written value")


def _has_line(path, pattern):
    try:
        with open(path, encoding="ascii", newline="") as file:
            text = file.read()
    except FileNotFoundError:
        return False
    return any(re.match(pattern, line) for line in text.split("\r\n"))


def test_the_calibration_window_watches_the_input_and_its_ok_goes_into_the_write(session):
    app = session.start()
    scan(session)
    open_tab(session, "Configuration")
    desktop, trace = session.desktop, session.sim.trace

    desktop.click(app.main, *CONFIGURATION["Analog Inputs"])
    desktop.key("Right", "Down", "Right")  # expand it, then its channel 1
    mark = trace.mark()
    desktop.click(app.main, *CONFIGURATION["Calibration ..."])
    calibration = desktop.wait_window("Calibration", timeout=5)
    trace.wait_for(lambda line: line.name == "_ai_value" and line.sub == 1, mark,
                   what="the calibration window to read analog input 1")
    desktop.focus(calibration)
    desktop.key("ctrl+a")  # "Input Min :" has the focus
    desktop.type("100")
    desktop.key("Return")  # "OK"
    desktop.wait_gone("Calibration")
    assert not trace.writes(mark), "OK fills the tree; only the Write reaches the controller"

    mark = trace.mark()
    desktop.click(app.main, *CONFIGURATION["Write Configurations"])
    trace.wait_write("_ai_input_min", sub=1, value=100, mark=mark)
