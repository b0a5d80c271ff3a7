"""The "IO Monitoring" page: outputs switched by hand, temporary values written."""

from places import IO_MONITORING
from steps import open_tab, scan


def test_a_do_button_and_a_typed_temporary_value_are_written(session):
    app = session.start()
    scan(session)
    desktop, trace = session.desktop, session.sim.trace
    mark = trace.mark()
    open_tab(session, "IO Monitoring")
    # The page's first poll enables the output buttons, as a person sees them come alive.
    trace.wait_for(lambda line: line.direction == "ans" and line.name == "_do_enable", mark)

    mark = trace.mark()
    desktop.click(app.main, *IO_MONITORING["DO1"])
    trace.wait_write("_do_value", sub=1, value=1, mark=mark)
    # The next poll shows the output on, as the controller has it.
    trace.wait_for(lambda line: line.direction == "ans" and line.name == "_do_all_values"
                   and int(line.value) & 1, mark)

    desktop.click(app.main, *IO_MONITORING["temp 1 tick"])
    desktop.click(app.main, *IO_MONITORING["temp 1 Write"])
    desktop.type("42")
    desktop.key("Return")
    mark = trace.mark()
    desktop.click(app.main, *IO_MONITORING["Write"])
    trace.wait_write("_temp_value", sub=1, value=42, mark=mark)
    # A ticked row is read back on every poll.
    trace.wait_for(lambda line: line.direction == "ans" and line.command == "read"
                   and line.name == "_temp_value" and line.value == "42", mark)
