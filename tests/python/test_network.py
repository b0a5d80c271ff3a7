# Controllers behind a serial server: Debian's ser2net on loopback in front of the simulator,
# reached by kestrova.connect("tcp://...") and ("rfc2217://...").
import os
import sys

import pytest

import kestrova

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from ser2net import SER2NET, Ser2net  # noqa: E402

pytestmark = pytest.mark.skipif(SER2NET is None, reason="ser2net is not installed")


@pytest.fixture
def server(tmp_path):
    with kestrova.Simulator(controllers=[(1, 102)]) as port:
        ser2net = Ser2net(port, tmp_path)
        ser2net.start()
        try:
            yield ser2net
        finally:
            ser2net.stop()


@pytest.mark.parametrize("kind", ["tcp", "rfc2217"])
def test_a_session_survives_a_server_restart(server, kind):
    with kestrova.connect(server.name(kind), timeout_ms=200) as controller:
        assert controller.info().product_id == 102
        assert controller.set("_user_value", 6, 0xFFFFFFFF) == -1
        server.stop()
        # The error says what became of the connection, not only that the port failed.
        with pytest.raises(kestrova.PortError) as raised:
            controller.get("_user_value", 6)
        assert raised.value.reason in ("cannot write to the port (connection refused)",
                                       "the port failed (the server closed the connection)")
        server.start()
        # The next exchange connects again by itself.
        assert controller.get("_user_value", 6) == -1


def test_a_refused_connection_raises_port_error_with_the_reason(server):
    name = server.name("rfc2217")
    server.stop()
    with pytest.raises(kestrova.PortError, match="connection refused"):
        kestrova.connect(name)


@pytest.mark.parametrize("kind", ["tcp", "rfc2217"])
def test_scan_gives_the_network_port_to_connect_to(server, settings_home, kind):
    # Each answer crosses the server twice: a busy machine may take longer than the usual 30 ms.
    found = kestrova.scan([server.name(kind)], ids=range(1, 3), timeout_ms=200)
    assert [(f.port, f.id, f.product_id) for f in found] == [(server.name(kind), 1, 102)]
    with kestrova.connect(found[0].port, timeout_ms=200) as controller:
        assert controller.get("_pid") == 102
