"""Steps that many scenarios share, each as a person does it."""

from places import MAIN, TABS
from desktop import wait_until
from session import MAIN_TITLE

# The IO Monitoring page labels its inputs as soon as a scan has made a controller current;
# the scan itself never reads this object.
FIRST_PAGE_READ = "_di_function"


def scan(session):
    """Presses "Scan Devices" and waits until the pages have taken the controller found. The
    Configuration page reads the whole configuration behind a modal progress window first;
    input meanwhile is refused, as it would be for a person. The scan is pressed on the
    Controller List, which does not poll, so the line falls quiet when all is read."""
    desktop, app, trace = session.desktop, session.app, session.sim.trace
    mark = trace.mark()
    desktop.click(app.main, *MAIN["Scan Devices"])
    trace.wait_for(lambda line: line.name == FIRST_PAGE_READ, mark, timeout=20,
                   what="the pages to read the controller found by the scan")
    desktop.wait_gone("Scan Devices")
    trace.wait_quiet()
    wait_until(lambda: desktop.windows(MAIN_TITLE) == [app.main], 10,
               "the progress window to go")


def open_tab(session, title):
    session.desktop.click(session.app.main, *TABS[title])


def end_with_escape(session):
    """Escape in the main window ends the program, which writes its settings."""
    desktop, app = session.desktop, session.app
    desktop.focus(app.main)
    desktop.key("Escape")
    desktop.wait_gone(MAIN_TITLE)
    assert app.wait_exit() == 0
    return app.settings()


def dark(pixel):
    return sum(pixel) < 200


def is_text_in(desktop, window, left, top, width, height):
    """Dark pixels (text) inside a rectangle of the window."""
    geometry = desktop.geometry(window)
    shot = desktop.screenshot()
    return shot.count(geometry.x + left, geometry.y + top, width, height, dark)
