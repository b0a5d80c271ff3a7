# Script download, run, stop and variables; monitor; firmware update; Ctrl-C in the middle.
import contextlib
import os
import signal
import threading
import time

import pytest

import kestrova
from conftest import SOURCE_DIR

COUNTER = "count = 0;\nwhile (1) {\n    count = count + 1;\n    sleep(10);\n}\n"


def write_script(directory, name="counter.scr", text=COUNTER):
    path = directory / name
    path.write_text(text)
    return path


def test_download_reports_progress_from_the_calling_thread(controller, tmp_path):
    calls = []
    size = controller.download_script(
        write_script(tmp_path),
        progress=lambda sent, total: calls.append((sent, total, threading.get_ident())))
    assert size > 10
    assert calls[0][0] == 0 and calls[-1][0] == calls[-1][1] > 0
    assert [c[0] for c in calls] == sorted(c[0] for c in calls)
    assert {c[2] for c in calls} == {threading.get_ident()}


def test_run_stop_and_variables_by_name(controller, tmp_path):
    script = write_script(tmp_path)
    controller.download_script(script)
    controller.run_script()
    time.sleep(0.2)
    running = controller.script_variables(script)
    assert list(running) == ["count"] and running["count"] > 0
    controller.stop_script()
    stopped = controller.script_variables()[0]
    time.sleep(0.1)
    assert controller.script_variables() == [stopped]
    assert controller.get("_system_status") & (1 << 16) == 0


def test_a_failing_progress_callback_cancels_the_download(controller, tmp_path):
    controller.download_script(write_script(tmp_path))
    first = controller.script_variables()

    def give_up(sent, total):
        if sent > 1:
            raise RuntimeError("enough")

    other = write_script(tmp_path, "two.scr", "a = 1;\nb = 2;\nc = 3;\n")
    with pytest.raises(RuntimeError, match="enough"):
        controller.download_script(other, progress=give_up)
    assert controller.script_variables() == first  # the old script stayed


def test_download_of_a_script_that_does_not_build(controller, tmp_path):
    with pytest.raises(kestrova.BuildError) as raised:
        controller.download_script(write_script(tmp_path, "bad.scr", "a = (1;\n"))
    assert raised.value.messages and "error(s), build failed" in str(raised.value)
    assert str(raised.value.messages[0]) in str(raised.value)


def test_download_of_bytes_that_are_no_image(controller):
    with pytest.raises(kestrova.FileFormatError):
        controller.download_script(b"not an image")


def test_monitor_stops_after_count_at_its_rate(controller):
    samples = list(controller.monitor(["_bv", ("_user_value", 1), "_velocity:1"],
                                      rate_hz=50, count=5))
    assert len(samples) == 5
    assert samples[0].time == 0.0
    assert 0.06 <= samples[-1].time <= 0.5
    assert all(len(s.values) == 3 and None not in s.values for s in samples)
    assert isinstance(samples[0].values[0], float) and isinstance(samples[0].values[1], int)


def test_monitor_raises_when_the_first_read_fails(controller):
    with pytest.raises(kestrova.RefusedError):
        next(controller.monitor(["_velocity:3"]))
    with pytest.raises(ValueError):
        controller.monitor(["_bv"], rate_hz=0)
    with pytest.raises(ValueError):
        controller.monitor(["_velocity:x"])


def test_monitor_raises_when_the_port_goes_later():
    """Lost frames give None; a port that fails (the device unplugged) ends the monitor."""
    simulator = kestrova.Simulator()
    port = simulator.start()
    try:
        with kestrova.connect(port, timeout_ms=500) as controller:
            samples = []
            with pytest.raises(kestrova.PortError) as raised:
                for sample in controller.monitor(["_bv"], rate_hz=50, count=500):
                    samples.append(sample)
                    if len(samples) == 3:
                        simulator.stop()
            assert len(samples) == 3 and None not in samples[-1].values
            assert "the device was disconnected" in str(raised.value)
    finally:
        simulator.stop()


@contextlib.contextmanager
def interrupt_after(seconds):
    """Ctrl-C for this process after `seconds`; never later than the block it guards."""
    timer = threading.Timer(seconds, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        yield
    finally:
        timer.cancel()
        timer.join()


def test_ctrl_c_ends_a_monitor_cleanly(controller):
    rounds = 0
    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt), interrupt_after(0.3):
        for _ in controller.monitor(["_bv", "_velocity:1"], rate_hz=100):
            rounds += 1
    assert rounds > 5 and time.monotonic() - start < 2
    assert controller.get("_bv") > 0  # the link is still in order


def test_ctrl_c_cancels_a_download(tmp_path):
    big = "".join(f"v{n} = {n};\n" for n in range(200))
    with kestrova.Simulator(wire_delay=True) as port, \
            kestrova.connect(port, timeout_ms=200) as controller:
        script = write_script(tmp_path, "big.scr", big)
        seen = []
        # At wire speed the 371 words take about a second.
        with pytest.raises(KeyboardInterrupt), interrupt_after(0.2):
            controller.download_script(script,
                                       progress=lambda sent, total: seen.append((sent, total)))
        sent, total = seen[-1]
        assert 0 < sent < total  # stopped part way
        assert controller.get("_bv") > 0


def test_firmware_update_sends_the_image(tmp_path):
    from test_files import firmware_image
    image = firmware_image(tmp_path / "fw.bin")
    received = tmp_path / "received.bin"
    with kestrova.Simulator(firmware_out=received) as port, kestrova.connect(port) as c:
        steps = []
        c.firmware_update(image, progress=lambda done, total: steps.append((done, total)))
        assert received.read_bytes()[:image.stat().st_size] == image.read_bytes()
        assert steps and steps[-1][0] == steps[-1][1]
        assert c.info().product_id == 102  # the link is open again


def test_firmware_update_refuses_an_image_for_another_model(controller, tmp_path):
    from test_files import firmware_image
    with pytest.raises(ValueError, match="does not match"):
        controller.firmware_update(firmware_image(tmp_path / "fw.bin", product_id=111))
    assert controller.get("_bv") > 0
