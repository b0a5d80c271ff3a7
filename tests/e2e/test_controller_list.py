"""The "Controller List" page: every motor channel found, commands to the ticked rows."""

from places import CONTROLLER_LIST
from steps import scan


def test_a_ticked_row_gets_power_on_and_its_typed_velocity(session):
    app = session.start()
    scan(session)
    desktop, trace = session.desktop, session.sim.trace

    desktop.click(app.main, *CONTROLLER_LIST["row 1 tick"])
    mark = trace.mark()
    desktop.click(app.main, *CONTROLLER_LIST["Power ON"])
    trace.wait_write("_command", sub=1, value=1, mark=mark)
    assert not trace.writes(mark, "_command", "ans")[1:], "only the ticked row gets it"

    desktop.click(app.main, *CONTROLLER_LIST["row 1 Velocity (RPM)"])
    desktop.type("1200")
    desktop.key("Return")
    mark = trace.mark()
    desktop.click(app.main, *CONTROLLER_LIST["Go Velocity"])
    trace.wait_write("_velocity_command", sub=1, value=1200, mark=mark)
