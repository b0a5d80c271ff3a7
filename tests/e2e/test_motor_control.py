"""The "Motor Control" page: one channel by hand."""

from places import MOTOR_CONTROL
from steps import open_tab, scan


def test_power_on_the_slider_and_a_typed_velocity_reach_the_motor(session):
    app = session.start()
    scan(session)
    open_tab(session, "Motor Control")
    desktop, trace = session.desktop, session.sim.trace

    mark = trace.mark()
    desktop.click(app.main, *MOTOR_CONTROL["Power ON"])
    trace.wait_write("_command", sub=1, value=1, mark=mark)

    mark = trace.mark()
    desktop.drag(app.main, MOTOR_CONTROL["velocity slider"], MOTOR_CONTROL["velocity slider right"])
    dragged = trace.wait_for(lambda line: line.direction == "ans" and line.command == "write"
                             and line.name == "_velocity_command", mark)
    assert dragged.sub == 1 and dragged.number() > 0, "dragged right: a forward set-point"

    desktop.triple_click(app.main, *MOTOR_CONTROL["velocity box"])
    desktop.type("1500")
    mark = trace.mark()
    desktop.click(app.main, *MOTOR_CONTROL["velocity Go"])
    trace.wait_write("_velocity_command", sub=1, value=1500, mark=mark)
    # The motor follows: the page's poll shows the velocity climbing toward it.
    trace.wait_for(lambda line: line.direction == "ans" and line.name == "_velocity"
                   and line.sub == 1 and line.number() > 100, mark)
