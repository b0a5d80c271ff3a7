"""The main window "ZARVO - Kestrova" in a person's hands."""

import time

from desktop import wait_until
from places import MAIN, SELECTOR_BOX
from session import MAIN_TITLE
from steps import end_with_escape, is_text_in, open_tab, scan

STATUS_FROM_BOTTOM = 19  # the status line's text, from the window's lower edge


def test_scan_fills_the_selector_and_the_tabs_choose_which_page_polls(session):
    app = session.start()
    desktop, trace = session.desktop, session.sim.trace
    assert not is_text_in(desktop, app.main, *SELECTOR_BOX), "the selector is empty at start"

    scan(session)
    assert is_text_in(desktop, app.main, *SELECTOR_BOX) > 50, "the scan named its controller"

    # Only the page on show polls: the motor page reads the supply, the IO page the inputs.
    open_tab(session, "Motor Control")
    mark = trace.mark()
    trace.wait_for(lambda line: line.name == "_battery_voltage", mark)
    open_tab(session, "IO Monitoring")
    trace.wait_for(lambda line: line.name == "_di_all_values", trace.mark())
    time.sleep(0.3)  # a poll of the motor page that had begun may still finish
    mark = trace.mark()
    time.sleep(0.5)
    names = {line.name for line in trace.since(mark)}
    assert "_di_all_values" in names
    assert "_battery_voltage" not in names, "the hidden motor page still polls"


def test_the_stop_sign_sends_its_five_writes_in_order(session):
    app = session.start()
    trace = session.sim.trace
    session.desktop.click(app.main, *MAIN["stop sign"])  # no controller yet: nothing to stop
    time.sleep(0.3)
    assert not trace.lines()
    scan(session)
    mark = trace.mark()
    session.desktop.click(app.main, *MAIN["stop sign"])
    trace.wait_write("_command", sub=2, value=0, mark=mark)
    writes = [(line.name, line.sub, line.number()) for line in trace.writes(mark)]
    assert writes == [("_system_command", 0, 9), ("_command", 1, 7), ("_command", 2, 7),
                      ("_command", 1, 0), ("_command", 2, 0)]


def test_enter_keeps_the_window_and_escape_ends_it_writing_the_settings(session):
    app = session.start(settings={"_tabSel": 2, "_winSx": 40, "_winSy": 30})
    desktop = session.desktop
    geometry = desktop.geometry(app.main)
    assert (geometry.x, geometry.y) == (40, 30), "the stored place is used"
    desktop.move_window(app.main, 60, 50)
    desktop.key("Return")
    desktop.key("KP_Enter")
    time.sleep(0.5)
    assert not app.exited(), "Enter closed the main window"
    assert desktop.windows(MAIN_TITLE) == [app.main]

    settings = end_with_escape(session)
    assert settings["_tabSel"] == "2"
    assert (settings["_winSx"], settings["_winSy"]) == ("60", "50"), "the window's new place"
    assert settings["_showPlot"] == "0"


def test_a_run_that_never_shows_the_script_page_keeps_its_layout_settings(session):
    stored = {"_splitterHor": "300", "_splitterVer": "500", "_listVarCol1": "20",
              "_listVarCol2": "90", "_listVarCol3": "70"}
    session.start(settings=stored)
    settings = end_with_escape(session)
    assert {key: settings[key] for key in stored} == stored


def test_a_failed_exchange_is_named_in_the_status_line(session):
    # A selection typed into the settings file by hand: the supply voltage has no channel 1,
    # and the controller refuses every sample of it.
    app = session.start(settings={"_graphVariable1": 1, "_graphChannel1": 1})
    desktop, trace = session.desktop, session.sim.trace
    scan(session)
    main = desktop.geometry(app.main)
    status_box = (10, main.height - STATUS_FROM_BOTTOM, 900, 14)
    assert not is_text_in(desktop, app.main, *status_box), "nothing has failed yet"

    desktop.click(app.main, *MAIN["Real-time Plot"])
    plot = desktop.wait_window("Real-time Plot")
    desktop.move_window(plot, 0, main.height + 60)
    trace.wait_for(lambda line: line.name == "_battery_voltage" and line.flag == "error",
                   trace.mark())
    wait_until(lambda: is_text_in(desktop, app.main, *status_box) > 30, 10,
               "the status line to name the refused read")


def test_a_controller_behind_a_serial_line_can_adapter_is_found_and_driven(session):
    sim = session.start_sim(extra=("--slcan",))
    app = session.start(settings={"scanPorts": f"slcan:{sim.link}"})
    desktop, trace = session.desktop, sim.trace
    scan(session)
    assert is_text_in(desktop, app.main, *SELECTOR_BOX) > 50, "the scan named its controller"
    mark = trace.mark()
    desktop.click(app.main, *MAIN["stop sign"])
    trace.wait_write("_command", sub=1, value=0, mark=mark)
