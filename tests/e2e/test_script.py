"""The "Script" page: a program typed, built, downloaded, run and stopped; errors found."""

import os

from desktop import wait_until
from places import SCRIPT
from steps import open_tab, scan

PROGRAM = "count = 0;\ndo {\ncount++;\nsleep(10);\n} while (1);\n"
BROKEN = "a = 1;\nb = 2;\nc = ;\nd = 4;\n"


def type_program(session, text):
    desktop = session.desktop
    desktop.click(session.app.main, *SCRIPT["editor"])
    desktop.key("ctrl+a", "Delete")
    for line in text.splitlines():
        desktop.type(line)
        desktop.key("Return")


def test_a_typed_program_is_built_downloaded_run_and_stopped(session):
    app = session.start()
    scan(session)
    open_tab(session, "Script")
    desktop, trace = session.desktop, session.sim.trace
    type_program(session, PROGRAM)

    desktop.click(app.main, *SCRIPT["Build"])
    image = session.path("example.bin")
    wait_until(lambda: os.path.exists(image) and os.path.getsize(image) > 0, 10,
               "the build to write example.bin")
    with open(session.path("example.scr"), encoding="utf-8") as file:
        assert "count++" in file.read(), "Build saves the typed program first"

    mark = trace.mark()
    desktop.click(app.main, *SCRIPT["Download"])
    trace.wait_write("_system_command", value=3, mark=mark, timeout=20)
    sizes = trace.writes(mark, "_script_size", "ans")
    assert len(sizes) == 1 and sizes[0].number() > 0
    words = trace.writes(mark, "_script_code", "ans")
    assert len(words) == (int(sizes[0].number()) + 3) // 4, "every word of the image was sent"

    mark = trace.mark()
    desktop.click(app.main, *SCRIPT["Script Run/Stop"])
    trace.wait_write("_system_command", value=8, mark=mark)
    trace.wait_for(lambda line: line.direction == "ans" and line.name == "_system_status"
                   and int(line.value) & (1 << 16), mark, what="the script to run")
    mark = trace.mark()
    desktop.click(app.main, *SCRIPT["Script Run/Stop"])
    trace.wait_write("_system_command", value=9, mark=mark)
    trace.wait_for(lambda line: line.direction == "ans" and line.name == "_system_status"
                   and not int(line.value) & (1 << 16), mark, what="the script to stop")


def test_a_double_click_on_an_error_puts_the_caret_on_its_line(session):
    app = session.start()
    open_tab(session, "Script")
    desktop = session.desktop
    type_program(session, BROKEN)
    # The keyboard's way this time: Ctrl+B builds, Ctrl+S saves.
    desktop.key("ctrl+b")
    wait_until(lambda: os.path.exists(session.path("example.scr")), 10, "the build")

    desktop.double_click(app.main, *SCRIPT["first message"])
    desktop.type("MARK")
    desktop.key("ctrl+s")

    def third_line():
        with open(session.path("example.scr"), encoding="utf-8") as file:
            lines = file.read().splitlines()
        return len(lines) > 2 and "MARK" in lines[2] and lines[2]
    wait_until(third_line, 10, "the typed text on the error's line 3")
