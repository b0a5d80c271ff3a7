"""The "Firmware Update Dialog" wizard, walked to a download into the simulator's boot loader."""

import time

from desktop import wait_until
from places import MAIN, MOTOR_CONTROL, WIZARD_FROM_BOTTOM_RIGHT
from steps import open_tab, scan

TITLE = "Firmware Update Dialog"


def firmware_image(product_id):
    """An image whose information block names the model, as the boot loader takes it."""
    info = b"!$MAGIC$!\0PID:%d\0SWV:1.12\0HWV:1.00\0" % product_id
    return b"\xff" * 256 + info + b"\xff" * 8192


def press(desktop, wizard, button):
    geometry = desktop.geometry(wizard)
    right, bottom = WIZARD_FROM_BOTTOM_RIGHT[button]
    desktop.click(wizard, geometry.width - right, geometry.height - bottom)


def received(session):
    try:
        with open(session.sim.firmware_out, "rb") as file:
            return file.read()
    except FileNotFoundError:
        return None


def test_the_wizard_sends_the_image_to_the_boot_loader(session):
    image = firmware_image(102)
    with open(session.path("kt32.bin"), "wb") as file:
        file.write(image)
    app = session.start(settings={"_updateFile": "kt32.bin"})
    scan(session)
    desktop, trace = session.desktop, session.sim.trace

    desktop.click(app.main, *MAIN["Firmware Update"])
    wizard = desktop.wait_window(TITLE)
    mark = trace.mark()
    for _ in range(3):  # target, image file, port: each page's "Next"
        press(desktop, wizard, "Next")
    press(desktop, wizard, "Next")  # now "Update"
    trace.wait_write("_system_command", value=9090, mark=mark)
    wait_until(lambda: received(session) == image, 30, "the boot loader to receive the image")
    press(desktop, wizard, "Next")  # now "OK"
    desktop.wait_gone(TITLE)

    # Every connection was dropped for the boot loader: nothing may reach the controller now,
    # from the page or the stop sign, until a new scan finds it again.
    mark = trace.mark()
    open_tab(session, "Motor Control")
    desktop.click(app.main, *MOTOR_CONTROL["Power ON"])
    desktop.click(app.main, *MAIN["stop sign"])
    time.sleep(0.5)
    assert not app.exited()
    assert not trace.since(mark), "a dropped controller was still asked"
    open_tab(session, "Controller List")
    scan(session)  # the controller, back from its boot loader, is found and taken again


def test_cancel_leaves_the_controller_alone(session):
    app = session.start()
    scan(session)
    desktop, trace = session.desktop, session.sim.trace
    desktop.click(app.main, *MAIN["Firmware Update"])
    wizard = desktop.wait_window(TITLE)
    mark = trace.mark()
    press(desktop, wizard, "Next")
    press(desktop, wizard, "Cancel")
    desktop.wait_gone(TITLE)
    assert not trace.writes(mark), "Cancel wrote to the controller"
    assert received(session) is None
