# The functions without a controller: objects, ports, build_script, firmware_info; and scan.
import os

import pytest

import kestrova
from conftest import SOURCE_DIR


def test_objects_is_the_dictionary():
    objects = {o.name: o for o in kestrova.objects()}
    velocity = objects["_velocity_command"]
    assert (velocity.index, velocity.type, velocity.readable, velocity.writable,
            velocity.sub_index) == (112, "float", True, True, "motor")
    assert not objects["_command"].readable
    assert not objects["_vendor_id"].writable


def test_ports_lists_the_settings_extra_ports(settings_home):
    (settings_home / "Kestrova.ini").write_text("[Property]\r\nscanPorts=/tmp/kestrova-a\r\n")
    ports = kestrova.ports()
    assert kestrova.PortInfo("/tmp/kestrova-a", "", "from scanPorts") in ports


def test_build_script_writes_image_and_listing(tmp_path):
    source = tmp_path / "ramp.scr"
    with open(os.path.join(SOURCE_DIR, "examples", "ramp_velocity.scr")) as example:
        source.write_text(example.read())
    result = kestrova.build_script(source)
    assert result.ok and result.messages == []
    assert result.image[:4] == b"!SCR"
    assert result.image == (tmp_path / "ramp.bin").read_bytes()
    assert "ramp.scr" in result.summary
    assert result.listing and (tmp_path / "ramp.asm").exists()


def test_build_script_reports_messages_with_their_place(tmp_path):
    source = tmp_path / "bad.scr"
    source.write_text("a = 1;\nb = (2;\n")
    result = kestrova.build_script(source)
    assert not result.ok and result.error_count >= 1
    first = result.messages[0]
    assert (first.file, first.line) == (str(source), 2)
    assert first.column >= 1 and first.text
    assert result.image == b"" and not (tmp_path / "bad.bin").exists()


def test_build_script_of_a_missing_file_raises_os_error(tmp_path):
    with pytest.raises(FileNotFoundError):
        kestrova.build_script(tmp_path / "none.scr")


def firmware_image(path, product_id=102):
    block = b"!$MAGIC$!\0" + f"PID:{product_id}\0SWV:1.25\0HWV:2.00\0".encode()
    path.write_bytes(bytes(range(256)) * 8 + block + b"\xff" * 300)
    return path


def test_firmware_info_reads_the_block(tmp_path):
    info = kestrova.firmware_info(firmware_image(tmp_path / "fw.bin"))
    assert (info.product_id, info.software_version, info.hardware_version) == (102, 1.25, 2.0)


def test_firmware_info_failures(tmp_path):
    with pytest.raises(FileNotFoundError):
        kestrova.firmware_info(tmp_path / "none.bin")
    (tmp_path / "plain.bin").write_bytes(b"\0" * 100)
    with pytest.raises(kestrova.FileFormatError, match="no firmware information block"):
        kestrova.firmware_info(tmp_path / "plain.bin")


def test_scan_finds_every_controller_on_the_port(sim_port, settings_home):
    found = kestrova.scan([sim_port], ids=range(1, 4), baud=115200)
    assert [(f.port, f.id, f.can, f.product_id, f.motors) for f in found] == [
        (sim_port, 1, False, 102, 2), (sim_port, 2, False, 111, 1)]
    with kestrova.connect(found[1].port, id=found[1].id) as controller:
        assert controller.info().product_id == 111


def test_scan_finds_controllers_behind_an_adapter(settings_home):
    with kestrova.Simulator(controllers=[(3, 102)], adapter=True) as port:
        found = kestrova.scan([port], ids=range(2, 5))
        assert [(f.port, f.id, f.can) for f in found] == [(port, 3, True)]
        with kestrova.connect(found[0].port, id=found[0].id, can=found[0].can) as controller:
            assert controller.get("_bv") > 0


def test_scan_at_another_rate_finds_nothing(sim_port, settings_home):
    assert kestrova.scan(sim_port, ids=[1], baud=9600) == []


def test_scan_warns_of_a_named_port_it_could_not_open(sim_port, settings_home):
    with pytest.warns(RuntimeWarning) as warned:
        found = kestrova.scan(["/nonexistent/tty", sim_port], ids=[1], baud=115200)
    assert [f.port for f in found] == [sim_port]
    assert [str(w.message) for w in warned] == [
        "/nonexistent/tty was not scanned: No such file or directory"]


@pytest.mark.parametrize("arguments, words", [
    (dict(ids=[]), "empty"),
    (dict(ids=[1, 3]), "contiguous"),
    (dict(ids=range(1, 3), baud=1234), "not 1234"),
    (dict(ports=["ftdi:ABC"]), "serial device paths"),
])
def test_scan_argument_errors(arguments, words, settings_home):
    with pytest.raises(ValueError, match=words):
        kestrova.scan(**{"ports": ["/dev/null"], **arguments})


def test_a_serial_line_can_adapter_reaches_and_scans_its_controllers(settings_home):
    with kestrova.Simulator(controllers=[(3, 102), (4, 111)], slcan=True) as port:
        channel = "slcan:" + port
        with kestrova.connect(channel, id=4, can=True, timeout_ms=200) as controller:
            assert controller.info().product_id == 111
        found = kestrova.scan([channel], ids=range(2, 6))
        assert [(f.port, f.id, f.can) for f in found] == [(channel, 3, True), (channel, 4, True)]
        with pytest.raises(kestrova.PortError, match="has no 25 kbit/s rate"):
            kestrova.connect(channel, can=True, can_bitrate=25)
        with pytest.raises(ValueError, match="id must be 0 to 2047"):
            kestrova.connect(channel, id=2048, can=True)
