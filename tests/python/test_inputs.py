"""Bad inputs raise the documented exceptions, with the companion's messages where it has one."""

import os
import signal

import numpy as np
import pytest

import lobescope

ct = lobescope.Model("cook-torrance")

# (what is called, the exception, a part of its message)
BAD = [
    (lambda: lobescope.Model("torrance"), ValueError,
     "model='torrance': expected one of lambert|phong"),
    (lambda: lobescope.Model("ggx", alpha=2), ValueError, "alpha=2: expected 0.001 <= alpha <= 1"),
    (lambda: lobescope.Model("phong", n=-1), ValueError, "n=-1: expected 0 <= n <= 16777216"),
    (lambda: lobescope.Model("phong", n=2.5), ValueError, "n=2.5: expected an integer"),
    (lambda: lobescope.Model("cook-torrance", m=0), ValueError, "m=0: expected m >= 0.01"),
    (lambda: lobescope.Model("lambert", n=3), TypeError,
     "lambert got an unexpected keyword argument 'n'; its parameters are Kd"),
    (lambda: lobescope.Model("phong", n="30"), TypeError, "n= takes a number, not str"),
    (lambda: lobescope.Model("phong", n=True), TypeError, "n= takes a number, not bool"),
    (lambda: lobescope.Model("cook-torrance", Fo=0.1, F0=0.2), ValueError, "given twice"),
    (lambda: ct.with_params(Fo=1), ValueError, "Fo=1: expected 0 <= Fo <= 0.999998"),
    (lambda: lobescope.Model("phong", Kd=0.7, Ks=0.5), ValueError,
     "Ks=0.5: expected 1e-06 <= Ks <= 1 - Kd (phong); the model would change it to 0.3"),
    (lambda: ct.fr([0, 0, 1], [[0, 1]]), ValueError, "wo must have shape (..., 3)"),
    (lambda: ct.fr([[0, 0, 1]] * 2, [[0, 0, 1]] * 3), ValueError, "do not broadcast"),
    (lambda: ct.fr(5.0, [0, 0, 1]), ValueError, "wi must have shape (..., 3)"),
    (lambda: ct.fr("up", [0, 0, 1]), ValueError, ""),
    # Directions that a silent conversion would change: float16 misses the unit length.
    (lambda: ct.fr(np.array([0, 0, 1], np.float16), [0, 0, 1]), TypeError,
     "wi has dtype float16: expected float32 or float64"),
    (lambda: ct.fr([0, 0, 1], np.array([[0, 0.6, 0.8]], np.float16)), TypeError,
     "wo has dtype float16"),
    (lambda: ct.fr(np.array([0, 0, 1], np.complex64), [0, 0, 1]), TypeError,
     "wi has dtype complex64"),
    (lambda: ct.fr([0, 0, 1], np.array([0, 0, 1], np.longdouble)), TypeError,
     "wo has dtype float128"),
    (lambda: ct.fr([True, False, True], [0, 0, 1]), TypeError, "wi has dtype bool"),
    (lambda: ct.fr(np.array([0, 0, 1], object), [0, 0, 1]), TypeError, "wi has dtype object"),
    (lambda: ct.albedo([10, 95]), ValueError, "theta_deg"),
    (lambda: ct.albedo(np.nan), ValueError, "theta_deg"),
    (lambda: ct.albedo(30, tolerance=0.1), ValueError, "tolerance 0.1: expected a relative"),
    (lambda: lobescope.State(incident=95), ValueError, "incident=95: expected 0 <= incident <= 90"),
    (lambda: lobescope.State(incident="45"), TypeError, "incident= takes a number, not str"),
    (lambda: lobescope.State(azimuth=float("nan")), ValueError,
     "azimuth=nan: expected azimuth any finite number"),
    (lambda: lobescope.State(azimuth=float("-inf")), ValueError, "azimuth=-inf: expected azimuth"),
    (lambda: lobescope.State(azimuth="90"), TypeError, "azimuth= takes a number, not str"),
    (lambda: lobescope.State(view="side"), ValueError, "view='side': expected one of plots|3d"),
    (lambda: lobescope.State(size=(63, 64)), ValueError, "size=(63, 64): expected WIDTHxHEIGHT"),
    (lambda: lobescope.State(weight="cos"), ValueError, "weight='cos': expected one of none"),
    (lambda: lobescope.State(model="glass"), ValueError, "model='glass': expected one of"),
    (lambda: lobescope.State(compare=3), TypeError, "compare="),
    (lambda: lobescope.State(log=1), TypeError, "log= takes True or False"),
    (lambda: lobescope.State(merl="x.binary"), TypeError, "unexpected keyword argument 'merl'"),
    (lambda: lobescope.samples(lobescope.State(), "lobe"), ValueError,
     "plot 'lobe': expected one of cut|cylinder|disk"),
    (lambda: lobescope.samples(lobescope.State(), "cut", step=0.001), ValueError,
     "step 0.001: expected degrees in [0.01, 90]"),
    (lambda: lobescope.samples(lobescope.State(), "disk", cells=1001), ValueError, "cells 1001"),
    (lambda: lobescope.samples(lobescope.State(), "disk", step=1), ValueError,
     "step goes with plot cut, cylinder and polar"),
    (lambda: lobescope.lobe_mesh(lobescope.State(), normals="face"), ValueError, "normals 'face'"),
    (lambda: lobescope.lobe_mesh(lobescope.State(compare="phong")), ValueError, "compare="),
    (lambda: lobescope.render(lobescope.State(), panel="top"), ValueError, "panel 'top'"),
    (lambda: lobescope.load_merl("/nonexistent/file.binary"), FileNotFoundError,
     "/nonexistent/file.binary"),
    (lambda: lobescope.load_merl("/"), IsADirectoryError, "/"),
    (lambda: lobescope.Model.from_file("/nonexistent/model.lbm"), FileNotFoundError,
     "/nonexistent/model.lbm"),
]


@pytest.mark.parametrize("call, error, message", BAD)
def test_bad_inputs_raise(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)


def test_bad_measured_files_raise_the_readers_message(tmp_path, merl_file):
    short = tmp_path / "short.binary"
    short.write_bytes(b"\x5a\x00\x00\x00" * 3 + b"\x00" * 64)
    with pytest.raises(ValueError, match="short.binary"):
        lobescope.load_merl(str(short))
    with pytest.raises(ValueError, match="channel 'alpha'"):
        lobescope.load_merl(merl_file, channel="alpha")
    with pytest.raises(ValueError, match="lookup 'cubic'"):
        lobescope.load_merl(merl_file, lookup="cubic")
    with pytest.raises(TypeError, match="has no parameters"):
        lobescope.load_merl(merl_file).with_params(Kd=0.5)


def test_bad_model_files_raise_the_readers_message(tmp_path):
    bad = tmp_path / "bad.lbm"
    bad.write_text("param k 0.5 0 1 0.01\nfr = k * cos_l +\n")
    with pytest.raises(ValueError, match=r"bad.lbm:2:\d+: "):
        lobescope.Model.from_file(str(bad))
    good = tmp_path / "good.lbm"
    good.write_text("param k 0.5 0 1 0.01 reflectance\nfr = k / pi\n")
    with pytest.raises(ValueError, match="k=2: expected 0 <= k <= 1"):
        lobescope.Model.from_file(str(good), k=2)
    model = lobescope.Model.from_file(str(good), k=0.25)
    assert model.with_params().params == {"k": np.float32(0.25)}


def test_parameters_round_trip_through_with_params():
    model = lobescope.Model("cook-torrance", F0=0.3, m=0.2)
    assert model.params["Fo"] == 0.3 and model.params["m"] == 0.2
    changed = model.with_params(Kd=0.1)
    assert changed.params == lobescope.Model("cook-torrance", Fo=0.3, m=0.2, Kd=0.1).params
    assert model.params["Kd"] == 0.6  # the original is unchanged
    names = [p["name"] for p in model.parameters]
    assert names == list(model.params)


def test_text_reads_to_the_float_the_companion_reads():
    from lobescope import _lobescope as core
    # Just above half-way between 1 and the next float32: rounded once it is the next float;
    # through a double it would land exactly half-way and round to even, to 1.
    text = "1.00000005960464477539062500000001"
    assert core.read_float(text) == 1 + 2.0**-23
    assert np.float32(float(text)) == 1
    assert [core.read_float(t) for t in ("1e", "inf", " 1", "0x1p3", "1,5", "")] == [None] * 6
    assert (core.read_integer("-12"), core.read_integer("1.0")) == (-12, None)


@pytest.mark.parametrize("name, shown", [
    ("gg\x00x", r"model='gg\x00x'"),
    ("gg\nx", r"model='gg\nx'"),
    ("gg\x7fx", r"model='gg\x7fx'"),
])
def test_control_characters_are_escaped_in_messages(name, shown):
    # The message is one line, and a NUL does not cut it.
    with pytest.raises(ValueError) as raised:
        lobescope.Model(name)
    assert str(raised.value).startswith(shown + ": expected one of lambert|")
    assert "\n" not in str(raised.value)


def test_paths_are_str_bytes_or_path_like(tmp_path):
    import pathlib
    good = tmp_path / "good.lbm"
    good.write_text("param k 0.5 0 1 0.01\nfr = k / pi\n")
    for given in (good, str(good), bytes(good), pathlib.PurePath(good)):
        assert lobescope.Model.from_file(given).params == {"k": np.float32(0.5)}
    odd = tmp_path.as_posix().encode() + b"/odd\xff\n.lbm"
    odd_path = odd.decode("utf-8", "surrogateescape")
    with open(odd, "w") as f:
        f.write("param k 0.25 0 1 0.01\nfr = k / pi\n")
    # Not valid UTF-8: given as bytes or as the str os.fsdecode makes of it, the same file.
    assert lobescope.Model.from_file(odd).params == {"k": np.float32(0.25)}
    assert lobescope.Model.from_file(odd_path).params == {"k": np.float32(0.25)}
    with pytest.raises(OSError) as raised:
        lobescope.load_merl(tmp_path / "missing\n.binary")
    assert r"missing\n.binary" in str(raised.value) and "\n" not in str(raised.value)
    with pytest.raises(OSError) as raised:
        lobescope.Model.from_file(odd + b"x")
    assert r"odd\xff\n.lbmx" in str(raised.value)
    with pytest.raises(TypeError, match="path= takes a path: str, bytes or os.PathLike, not int"):
        lobescope.load_merl(3)


def test_integer_and_list_directions_are_still_read_as_numbers():
    """Refusing float16 and the like leaves the exact conversions: integers, lists, float64."""
    up = np.array([0, 0, 1], np.float32)
    want = ct.fr(up, up)
    for given in ([0, 0, 1], np.array([0, 0, 1], np.int64), np.array([0, 0, 1], np.uint8),
                  np.array([0.0, 0.0, 1.0])):
        assert ct.fr(given, up) == want
        assert ct.fr(up, given) == want


def test_a_fifo_is_refused_without_waiting_for_a_writer(tmp_path):
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    # A reader that waited on the FIFO would never return: the alarm ends the test instead.
    signal.signal(signal.SIGALRM, lambda *_: pytest.fail("the read waits on the FIFO"))
    signal.alarm(10)
    try:
        with pytest.raises(ValueError, match=r"pipe: is a FIFO \(named pipe\)"):
            lobescope.load_merl(str(fifo))
        with pytest.raises(ValueError, match=r"pipe: a FIFO \(named pipe\), not a model file"):
            lobescope.Model.from_file(str(fifo))
    finally:
        signal.alarm(0)
