"""The "Real-time Plot" window: shown from the main window, used while the main window runs."""

import time

from desktop import wait_until
from places import MAIN, PLOT
from steps import end_with_escape, scan

TITLE = "Real-time Plot"
SELECTION = "Objects Selection Dialog"
BELOW_MAIN = (0, 720)  # where the test puts the plot window, clear of the main window


def open_plot(session):
    desktop = session.desktop
    desktop.click(session.app.main, *MAIN["Real-time Plot"])
    plot = desktop.wait_window(TITLE)
    desktop.move_window(plot, *BELOW_MAIN)
    return plot


def overlap(a, b):
    return (a.x < b.x + b.width and b.x < a.x + a.width and a.y < b.y + b.height
            and b.y < a.y + a.height)


def red_in_chart(desktop, plot):
    """Pixels of graph 1's red trace in the upper part of the chart (the legend is below)."""
    geometry = desktop.geometry(plot)
    left, top = PLOT["chart area"]
    return desktop.screenshot().count(geometry.x + left, geometry.y + top, 700, 250,
                                      lambda p: p[0] > 150 and p[1] < 90 and p[2] < 90)


def samples_of(trace, name, mark):
    return [line for line in trace.since(mark) if line.direction == "req" and line.name == name]


def test_objects_selection_chooses_what_is_sampled(session):
    session.start()
    scan(session)
    desktop, trace = session.desktop, session.sim.trace
    plot = open_plot(session)
    desktop.click(plot, *PLOT["Objects Selection"])
    dialog = desktop.wait_window(SELECTION, timeout=5)
    desktop.focus(dialog)
    desktop.key("Down")  # graph 1: "---" -> "Battery Voltage"
    mark = trace.mark()
    desktop.key("Return")
    desktop.wait_gone(SELECTION)
    trace.wait_for(lambda line: line.name == "_battery_voltage", mark)
    time.sleep(1.0)
    assert len(samples_of(trace, "_battery_voltage", mark)) >= 10, "sampled about 30 times a second"
    settings = end_with_escape(session)
    assert (settings["_graphVariable1"], settings["_showPlot"]) == ("1", "1")


def test_the_wheel_steps_the_range_which_is_kept_at_exit(session):
    session.start(settings={"_valueRange": 1000})
    desktop = session.desktop
    plot = open_plot(session)
    desktop.wheel(plot, *PLOT["chart"], up=True, notches=2)
    desktop.wheel(plot, *PLOT["chart"], up=False, notches=1)
    settings = end_with_escape(session)
    assert settings["_valueRange"] == "2000"


def test_pause_holds_the_sampling_and_save_csv_writes_what_the_chart_holds(session):
    # Battery Voltage (24 V) on graph 1, red, on a range that shows it.
    session.start(settings={"_graphVariable1": 1, "_graphChannel1": 0, "_valueRange": 50})
    scan(session)
    desktop, trace = session.desktop, session.sim.trace
    plot = open_plot(session)
    trace.wait_for(lambda line: line.name == "_battery_voltage", trace.mark())
    wait_until(lambda: red_in_chart(desktop, plot) > 20, 10, "the red trace to be drawn")

    desktop.click(plot, *PLOT["Pause"])
    time.sleep(0.3)
    mark = trace.mark()
    drawn = red_in_chart(desktop, plot)
    time.sleep(0.6)
    assert not samples_of(trace, "_battery_voltage", mark), "Pause did not hold the sampling"
    assert red_in_chart(desktop, plot) == drawn, "the paused chart went on moving"
    desktop.click(plot, *PLOT["Pause"])  # now "Resume"
    trace.wait_for(lambda line: line.name == "_battery_voltage", trace.mark())
    wait_until(lambda: red_in_chart(desktop, plot) > drawn, 10, "the trace to grow again")

    csv = session.path("samples.csv")
    desktop.click(plot, *PLOT["Save CSV..."])
    chooser = desktop.wait_window("Save CSV", timeout=5)
    desktop.focus(chooser)
    desktop.key("ctrl+a")
    desktop.type(csv)
    desktop.key("Return")
    desktop.wait_gone("Save CSV")
    with open(csv, encoding="utf-8") as file:
        lines = file.read().splitlines()
    assert "Battery Voltage" in lines[0]
    assert len(lines) > 5, "the samples follow the header"


def test_the_close_box_hides_the_window_and_the_choice_is_kept(session):
    app = session.start(settings={"_showPlot": 1})
    desktop = session.desktop
    plot = desktop.wait_window(TITLE)
    desktop.move_window(plot, *BELOW_MAIN)
    desktop.close_box(plot)
    desktop.wait_gone(TITLE, timeout=5)
    assert not app.exited(), "closing the plot window ended the program"
    settings = end_with_escape(session)
    assert settings["_showPlot"] == "0"


def test_the_first_opening_places_the_window_clear_of_the_main_window(session):
    app = session.start(settings={"_winSx": 100, "_winSy": 40})  # no stored plot place
    desktop = session.desktop
    desktop.click(app.main, *MAIN["Real-time Plot"])
    plot = desktop.wait_window(TITLE)
    main, placed = desktop.geometry(app.main), desktop.geometry(plot)
    assert not overlap(main, placed), f"the plot {placed} covers the main window {main}"
    width, height = desktop.screen_size()
    assert 0 <= placed.x and placed.x + placed.width <= width
    assert 0 <= placed.y and placed.y + placed.height <= height
