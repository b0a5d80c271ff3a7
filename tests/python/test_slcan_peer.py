# The virtual serial-line CAN adapter checked with a client written by others: python-can's own
# slcan interface, which sets the bit rate, opens the channel and sends frames its own way.
import pytest

import kestrova

can = pytest.importorskip("can")

READ_PRODUCT_ID = [0x38, 2, 0, 0]  # read, 32-bit, index 2, sub-index 0


def read_product_ids(port, bitrate, devices):
    bus = can.interface.Bus(interface="slcan", channel=port, bitrate=bitrate,
                            sleep_after_open=0)
    try:
        found = {}
        for device in devices:
            bus.send(can.Message(arbitration_id=device, is_extended_id=False,
                                 data=READ_PRODUCT_ID))
            answer = bus.recv(1.0)
            found[device] = None if answer is None else (
                answer.arbitration_id, answer.is_extended_id, bytes(answer.data[:4]),
                int.from_bytes(answer.data[4:8], "little"))
        return found
    finally:
        bus.shutdown()


def test_python_can_reaches_the_controllers_on_the_virtual_adapters_bus():
    with kestrova.Simulator(controllers=[(1, 102), (7, 1102)], slcan=True) as port:
        assert read_product_ids(port, 1000000, [1, 7, 9]) == {
            1: (1, False, bytes([0x48, 2, 0, 0]), 102),
            7: (7, False, bytes([0x48, 2, 0, 0]), 1102),
            9: None,
        }


def test_controllers_do_not_hear_another_bit_rate():
    with kestrova.Simulator(controllers=[(1, 102)], slcan=True) as port:
        assert read_product_ids(port, 500000, [1]) == {1: None}
