# Controller: exchanges, their failures and the messages they carry.
import threading
import time

import pytest

import kestrova
from conftest import run_cli


def test_info_names_the_model_and_its_counts(controller, sim_port):
    info = controller.info()
    assert (info.port, info.id, info.product_id, info.motors) == (sim_port, 1, 102, 2)
    assert info.model != ""
    assert info.motor_type == 0


@pytest.mark.parametrize("obj, sub, kind, expected_type", [
    ("_max_velocity", 1, None, float),
    ("_xv", 2, None, float),
    (153, 1, None, float),
    ("_user_value", 3, None, int),
    ("_user_value", 3, "float", float),
])
def test_get_follows_the_dictionary_type_unless_told(controller, obj, sub, kind, expected_type):
    assert type(controller.get(obj, sub, kind=kind)) is expected_type


def test_set_returns_the_value_the_controller_acknowledged(controller):
    assert controller.set("_user_value", 5, -7) == -7
    assert controller.get("_user_value", 5) == -7
    # The controller limits the maximum velocity to what the motor can do.
    assert controller.set("_max_velocity", 1, 40000.0) == 30000.0
    assert controller.set("_user_value", 6, 0xFFFFFFFF) == -1


@pytest.mark.parametrize("call, error, words", [
    (lambda c: c.get("_no_such_object"), ValueError, "unknown object '_no_such_object'"),
    (lambda c: c.get(70000), ValueError, "0 to 65535"),
    (lambda c: c.get("_command", 1), ValueError, "_command (101) is write-only"),
    (lambda c: c.set("_vendor_id", 0, 1), ValueError, "_vendor_id (1) is read-only"),
    (lambda c: c.get("_velocity", 256), ValueError, "sub-index must be 0 to 255"),
    (lambda c: c.get("_velocity", 1, kind="double"), ValueError, "kind must be"),
    (lambda c: c.get(1.5), TypeError, "name or an index"),
    (lambda c: c.set("_user_value", 1, 1.5), TypeError, "takes an integer"),
    (lambda c: c.set("_user_value", 1, "5"), TypeError, "takes a number"),
    (lambda c: c.set("_user_value", 1, 2**33), ValueError, "does not fit 32 bits"),
    (lambda c: c.set("_max_velocity", 1, float("nan")), ValueError, "finite"),
    (lambda c: c.command(1, "fly"), ValueError, "unknown action 'fly'"),
    (lambda c: c.command(0, "power_on"), ValueError, "channel must be 1 to 255"),
])
def test_bad_arguments_raise_before_anything_is_sent(controller, call, error, words):
    with pytest.raises(error) as raised:
        call(controller)
    assert words in str(raised.value)


def test_a_refused_read_raises_refused_error_with_the_cli_message(controller, sim_port):
    with pytest.raises(kestrova.RefusedError) as raised:
        controller.get("_velocity", 3)  # a two-motor controller has no motor 3
    cli = run_cli("--port", sim_port, "get", "_velocity", "3", holding=controller)
    assert cli.returncode == 1
    assert cli.stderr == f"kestrova-cli: {raised.value}\n"
    assert raised.value.reason == "error answer"


def test_a_missing_controller_raises_no_answer_error_with_the_cli_message(sim_port):
    with kestrova.connect(sim_port, id=9) as controller:
        with pytest.raises(kestrova.NoAnswerError) as raised:
            controller.get("_bv")
    assert str(raised.value) == f"reading _battery_voltage (8) sub-index 0 of device 9 on " \
                                f"{sim_port}: no answer"
    assert isinstance(raised.value, kestrova.ExchangeError)


def test_spoilt_answers_raise_bad_frame_error():
    with kestrova.Simulator(faults={"checksum": 100}) as port, kestrova.connect(port) as c:
        with pytest.raises(kestrova.BadFrameError) as raised:
            c.get("_bv")
    assert raised.value.reason == "bad frame (checksum)"


@pytest.mark.parametrize("arguments, error, words", [
    (dict(port="/nonexistent/tty"), kestrova.PortError,
     "cannot open port /nonexistent/tty: No such file or directory"),
    (dict(port="/dev/null", baud=12345), ValueError, "unsupported baud rate 12345"),
    (dict(port="/dev/null", id=300), ValueError, "id must be 0 to 255"),
    (dict(port="/dev/null", timeout_ms=0), ValueError, "timeout_ms"),
    (dict(port="/dev/null", can=True, can_bitrate=300), ValueError, "CAN bit rate 300"),
    (dict(port="slcan:/dev/ttyACM0"), ValueError,
     "slcan:/dev/ttyACM0 is a CAN channel: open it with can=True"),
    (dict(port="socketcan:can0"), ValueError, "socketcan:can0 is a CAN channel"),
])
def test_connect_failures(arguments, error, words):
    with pytest.raises(error) as raised:
        kestrova.connect(**arguments)
    assert words in str(raised.value)


def test_a_closed_controller_raises_port_error(sim_port):
    with kestrova.connect(sim_port) as controller:
        pass
    assert not controller.is_open
    with pytest.raises(kestrova.PortError, match="is closed"):
        controller.get("_bv")


def test_motor_commands_and_emergency_stop_reach_the_motor(controller):
    controller.command(1, "power_on")
    controller.set("_velocity_command", 1, 500.0)
    deadline = time.monotonic() + 3
    while controller.get("_velocity", 1) < 100 and time.monotonic() < deadline:
        time.sleep(0.05)
    assert controller.get("_velocity", 1) >= 100
    assert controller.emergency_stop() >= 4
    controller.command(1, "power-off")


def test_exchanges_let_other_threads_run(sim_port):
    # A read that waits half a second for an absent controller must not hold the interpreter.
    with kestrova.connect(sim_port, id=9, timeout_ms=500) as absent:
        worker = threading.Thread(target=lambda: pytest.raises(kestrova.NoAnswerError,
                                                                absent.get, "_bv"))
        worker.start()
        time.sleep(0.05)
        start = time.monotonic()
        total = sum(range(200000))
        elapsed = time.monotonic() - start
        worker.join()
    assert total > 0
    assert elapsed < 0.3


def test_close_from_another_thread_waits_for_the_exchange_in_flight(sim_port):
    absent = kestrova.connect(sim_port, id=9, timeout_ms=400)
    outcome = []

    def read():
        try:
            absent.get("_bv")
        except kestrova.ExchangeError as error:
            outcome.append(type(error))

    worker = threading.Thread(target=read)
    worker.start()
    time.sleep(0.1)
    start = time.monotonic()
    absent.close()
    waited = time.monotonic() - start
    worker.join()
    assert outcome == [kestrova.NoAnswerError]
    assert waited > 0.15  # close() waited for the read's time-out
    with pytest.raises(kestrova.PortError, match="is closed"):
        absent.get("_bv")
