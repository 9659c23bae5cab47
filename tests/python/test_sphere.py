"""The sphere view from Python: samples(state, "sphere") is the companion's table, its values
are the point light's radiance, and plot.sphere shows them tone-mapped."""

import subprocess

import numpy as np
import pytest

import lobescope
from lobescope import plot
from conftest import CLI, read_csv, run_cli


@pytest.mark.parametrize("keywords, options, cells", [
    ({"model": "ward", "incident": 40, "azimuth": 75, "exposure": 1.5},
     ["--model", "ward", "--incident", "40", "--azimuth", "75", "--exposure", "1.5"], 21),
    ({"model": "phong", "compare": "ggx", "exposure": -3},
     ["--model", "phong", "--compare-model", "ggx", "--exposure", "-3"], 16),
])
def test_samples_are_the_companions_table(keywords, options, cells):
    printed = read_csv(run_cli("samples", "--plot", "sphere", "--cells", str(cells), *options))
    got = lobescope.samples(lobescope.State(**keywords), "sphere", cells=cells)
    assert list(got) == list(printed)
    for column in printed:
        np.testing.assert_array_equal(got[column], printed[column], err_msg=column)


def test_lambert_values_are_kd_over_pi_times_the_lights_cosine():
    # The light at incidence 60, azimuth 30 in the camera frame, against each row's normal.
    got = lobescope.samples(lobescope.State(model="lambert", incident=60, azimuth=30,
                                            exposure=2), "sphere", cells=40)
    px, py = got["px"].astype(float), got["py"].astype(float)
    assert np.all(px * px + py * py < 1)
    assert len(px) == sum(1 for i in range(40) for j in range(40)
                          if ((2 * i + 1) / 40 - 1) ** 2 + ((2 * j + 1) / 40 - 1) ** 2 < 1)
    n = np.stack([px, py, np.sqrt(1 - px * px - py * py)], axis=1)
    i, a = np.radians(60), np.radians(30)
    light = np.array([np.sin(i) * np.cos(a), np.sin(i) * np.sin(a), np.cos(i)])
    want = 4 * 0.6 / np.pi * np.maximum(n @ light, 0)
    np.testing.assert_allclose(got["value"], want, rtol=1e-5, atol=1e-7)


def srgb(v):
    v = np.clip(v, 0, 1)
    return np.where(v <= 0.0031308, 12.92 * v, 1.055 * v ** (1 / 2.4) - 0.055)


def figure_image(fig):
    return np.asarray(fig.axes[0].get_images()[0].get_array())


def test_figure_is_the_tables_tone_mapped_pixels(merl_file):
    cells = 24
    fig = plot.sphere(lobescope.Model("phong"), incident=20, exposure=1, cells=cells)
    image = figure_image(fig)
    assert image.shape == (cells, cells, 3)
    t = lobescope.samples(lobescope.State(model="phong", incident=20, exposure=1), "sphere",
                          cells=cells)
    i = np.rint((t["px"] + 1) * cells / 2 - 0.5).astype(int)
    j = np.rint((t["py"] + 1) * cells / 2 - 0.5).astype(int)
    for c in range(3):  # a scalar model in grey
        np.testing.assert_allclose(image[j, i, c], srgb(t["value"].astype(float)), atol=1e-12)
    assert np.all(image[0, 0] == 1) and np.all(image[-1, -1] == 1)  # off the sphere: white

    # A measured table in its colours, beside a scalar B: twice as wide.
    fig = plot.sphere(lobescope.load_merl(merl_file), compare="lambert", cells=cells)
    image = figure_image(fig)
    assert image.shape == (cells, 2 * cells, 3)
    a, b = image[:, :cells], image[:, cells:]
    centre = cells // 2
    assert a[centre, centre, 0] != a[centre, centre, 2]
    assert b[centre, centre, 0] == b[centre, centre, 2]


@pytest.mark.parametrize("call, message", [
    (lambda: plot.sphere("phong", cells=0), "cells 0: expected a whole number in \\[1, 2048\\]"),
    (lambda: plot.sphere("phong", exposure=21), "exposure"),
    (lambda: lobescope.samples(lobescope.State(), "sphere", cells=2049),
     "cells 2049: expected \\[1, 2048\\]"),
    (lambda: lobescope.samples(lobescope.State(), "sphere", step=1),
     "step goes with plot cut, cylinder and polar, not sphere"),
])
def test_bad_values_raise(call, message):
    with pytest.raises(ValueError, match=message):
        call()


# ---- under an environment ----


@pytest.mark.parametrize("keywords, options, cells", [
    ({"model": "ggx", "environment": "default", "env_rotate": 40, "spp": 6, "seed": 11,
      "exposure": -1},
     ["--model", "ggx", "--environment", "default", "--env-rotate", "40", "--spp", "6",
      "--seed", "11", "--exposure", "-1"], 13),
    ({"model": "phong", "compare": "lambert", "environment": "constant:0.5", "spp": 3},
     ["--model", "phong", "--compare-model", "lambert", "--environment", "constant:0.5",
      "--spp", "3"], 9),
])
def test_environment_samples_are_the_companions_table(keywords, options, cells):
    printed = read_csv(run_cli("samples", "--plot", "sphere", "--cells", str(cells), *options))
    got = lobescope.samples(lobescope.State(**keywords), "sphere", cells=cells)
    assert list(got) == list(printed)
    assert any(name.startswith("error") for name in got)
    for column in printed:
        np.testing.assert_array_equal(got[column], printed[column], err_msg=column)


def test_environment_render_is_the_companions_picture(tmp_path):
    from matplotlib import image as mpimg
    options = ["--view", "sphere", "--environment", "default", "--model", "ward", "--spp", "4",
               "--seed", "2", "--size", "256x128"]
    subprocess.run([CLI, "render", *options, "-o", str(tmp_path / "s.png")], check=True,
                   capture_output=True)
    want = np.rint(mpimg.imread(tmp_path / "s.png")[..., :3] * 255).astype(np.uint8)
    state = lobescope.State(view="sphere", environment="default", model="ward", spp=4, seed=2,
                            size=(256, 128))
    np.testing.assert_array_equal(lobescope.render(state), want)


def test_environment_sources_that_cannot_be_read(tmp_path):
    with pytest.raises(FileNotFoundError, match="missing.hdr: cannot open"):
        lobescope.State(environment=str(tmp_path / "missing.hdr"))
    short = tmp_path / "short.hdr"
    short.write_bytes(b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8 +X 16\n\x80\x80")
    with pytest.raises(ValueError, match="short.hdr: .*Radiance"):
        lobescope.State(environment=short)  # a path object as well as a text


@pytest.mark.parametrize("keywords, error, message, kind", [
    ({"spp": 0}, ValueError, r"spp=0: expected 1 <= spp <= 1048576", "range"),
    ({"spp": 1.5}, TypeError, "spp= takes a whole number", None),
    ({"seed": -1}, ValueError, r"seed=-1: expected 0 <= seed <= 9223372036854775807", "range"),
    ({"env_rotate": float("nan")}, ValueError, "env_rotate=nan", "range"),
    ({"environment": "constant:-1"}, ValueError, "L a finite number >= 0", "range"),
    ({"environment": "sky.png"}, ValueError, "none|default|constant:L", "choice"),
])
def test_environment_bad_values(keywords, error, message, kind):
    with pytest.raises(error, match=message) as raised:
        lobescope.State(**keywords)
    if kind:
        # Typed as every field's error is: the figures' command line words it from these.
        assert (raised.value.field, raised.value.kind) == (next(iter(keywords)), kind)


def test_environment_figure_is_the_tables_colours():
    cells = 20
    fig = plot.sphere(lobescope.Model("phong"), environment="default", env_rotate=30, spp=4,
                      seed=5, cells=cells)
    image = figure_image(fig)
    t = lobescope.samples(lobescope.State(model="phong", environment="default", env_rotate=30,
                                          spp=4, seed=5), "sphere", cells=cells)
    i = np.rint((t["px"] + 1) * cells / 2 - 0.5).astype(int)
    j = np.rint((t["py"] + 1) * cells / 2 - 0.5).astype(int)
    for c, name in enumerate(("value_r", "value_g", "value_b")):  # the sky's colours
        np.testing.assert_allclose(image[j, i, c], srgb(t[name].astype(float)), atol=1e-12)
    assert "environment default" in fig.axes[0].get_title()
