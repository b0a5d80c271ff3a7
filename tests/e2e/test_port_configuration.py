"""The "Comm. Port Configuration" dialog, opened with "Comm. Ports Cfg."."""

import os
import sys

import pytest

from desktop import wait_until
from places import CONTROLLER_LIST, MAIN, SELECTOR_BOX
from session import read_settings
from steps import is_text_in, scan
from test_main_window import STATUS_FROM_BOTTOM

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from ser2net import SER2NET, Ser2net  # noqa: E402

TITLE = "Comm. Port Configuration"


def test_save_writes_the_typed_range_and_the_chosen_baud_rate_close_drops_the_rest(session):
    app = session.start(settings={"comBaudrate": 4, "scanBegin": 1, "scanEnd": 1})
    desktop = session.desktop
    desktop.click(app.main, *MAIN["Comm. Ports Cfg."])
    dialog = desktop.wait_window(TITLE)
    desktop.focus(dialog)

    # Focus starts in "From :"; Tab walks From, To, CAN Bitrate, Serial Baudrate, Timeout,
    # Other ports, Save, Close.
    desktop.key("ctrl+a")
    desktop.type("3")
    desktop.key("Tab", "ctrl+a")
    desktop.type("7")
    desktop.key("Tab", "Tab", "Up")  # Serial Baudrate: 115200 -> 57600
    desktop.key("Return")  # "Save" is the default button; the dialog stays
    desktop.wait_window(TITLE)
    saved = read_settings(app.settings_path)
    assert (saved["scanBegin"], saved["scanEnd"], saved["comBaudrate"]) == ("3", "7", "3")

    # Other ports: Enter starts the next entry instead of pressing "Save"; Tab leaves the field.
    # The field starts with the simulator's link that the session put into scanPorts.
    link = saved["scanPorts"]
    desktop.key("Tab", "Tab", "ctrl+End", "Return")
    desktop.type("tcp://127.0.0.1:9")
    desktop.key("Return")
    desktop.type("slcan:/dev/ttyACM9")
    assert read_settings(app.settings_path)["scanPorts"] == link
    desktop.key("Tab", "space")
    wait_until(lambda: read_settings(app.settings_path)["scanPorts"]
               == f"{link};tcp://127.0.0.1:9;slcan:/dev/ttyACM9", 10, "the other ports saved")

    # Typed but not saved: "Close" drops it.
    desktop.key("shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "ctrl+a")
    desktop.type("9")
    desktop.key("Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space")
    desktop.wait_gone(TITLE)
    assert read_settings(app.settings_path)["scanEnd"] == "7"


@pytest.mark.skipif(SER2NET is None, reason="ser2net is not installed")
def test_a_network_port_typed_into_other_ports_is_scanned(session):
    """A controller published by a serial server is found by the next scan once its name is
    typed into "Other ports" and saved: no settings file edited by hand."""
    sim = session.start_sim()
    server = Ser2net(sim.link, session.directory)
    server.start()
    try:
        app = session.start(settings={"scanPorts": ""})
        desktop = session.desktop
        desktop.click(app.main, *MAIN["Comm. Ports Cfg."])
        dialog = desktop.wait_window(TITLE)
        desktop.focus(dialog)
        desktop.key("Tab", "Tab", "Tab", "Tab", "Tab")  # From ... Timeout, Other ports
        desktop.type(server.name("rfc2217"))
        desktop.key("Tab", "space")  # Save
        wait_until(lambda: app.settings()["scanPorts"] == server.name("rfc2217"), 10,
                   "the network port saved")
        desktop.key("Tab", "space")  # Close
        desktop.wait_gone(TITLE)

        scan(session)
        assert is_text_in(desktop, app.main, *SELECTOR_BOX) > 50, "the scan named its controller"

        # The server goes away under the Controller List's polling: the status line says so.
        desktop.click(app.main, *CONTROLLER_LIST["row 1 tick"])
        desktop.click(app.main, *CONTROLLER_LIST["Update Auto."])
        main = desktop.geometry(app.main)
        status_box = (10, main.height - STATUS_FROM_BOTTOM, 900, 14)
        assert not is_text_in(desktop, app.main, *status_box), "nothing has failed yet"
        server.stop()
        wait_until(lambda: is_text_in(desktop, app.main, *status_box) > 30, 10,
                   "the status line to name the lost connection")
    finally:
        session.stop()
        server.stop()
