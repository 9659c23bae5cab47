"""The half/difference views in the module: State's keywords for them, samples() against the
companion's tables and against fr at the pairs worked out here from each row's angles, and the
figures drawn from those numbers."""

import numpy as np
import pytest

import lobescope
from lobescope import plot
from conftest import read_csv, run_cli

# (State keywords, the same state as lobescope-cli options, the plot, samples()'s keywords).
TABLES = [
    ({"model": "ggx", "theta_d": 30, "theta_h": 20, "phi_d": 45, "azimuth": 60},
     ["--model", "ggx", "--theta-d", "30", "--theta-h", "20", "--phi-d", "45", "--azimuth",
      "60"], "halfdiff", {}),
    ({"model": "phong", "compare": "oren-nayar", "weight": "cos-in", "scale": 2},
     ["--model", "phong", "--compare-model", "oren-nayar", "--weight", "cos-in", "--scale", "2"],
     "halfdiff", {}),
    ({"model": "cook-torrance", "phi_d": 0, "theta_h_axis": "linear"},
     ["--model", "cook-torrance", "--phi-d", "0", "--theta-h-axis", "linear"], "slice",
     {"cells": 17}),
    ({"model": "lambert", "compare": "ggx", "phi_d": 150},
     ["--model", "lambert", "--compare-model", "ggx", "--phi-d", "150"], "slice", {}),
    ({"model": "ggx", "compare": "phong", "incident": 50, "cut": 20, "weight": "cos-out"},
     ["--model", "ggx", "--compare-model", "phong", "--incident", "50", "--cut", "20",
      "--weight", "cos-out"], "polar", {"step": 3}),
]


@pytest.mark.parametrize("keywords, options, name, sampling", TABLES)
def test_samples_are_the_companions_table(keywords, options, name, sampling):
    flags = [f"--{k}={v}" for k, v in sampling.items()]
    printed = read_csv(run_cli("samples", "--plot", name, *options, *flags))
    got = lobescope.samples(lobescope.State(**keywords), name, **sampling)
    assert list(got) == list(printed)
    for column in printed:
        np.testing.assert_array_equal(got[column], printed[column], err_msg=column)


def pairs(theta_h, theta_d, phi_d, phi_h):
    """(L, V) for each row: the pair about the normal, L at (theta_d, phi_h + phi_d) and V half a
    turn from it, tilted by theta_h about the axis across the half vector's azimuth plane."""
    th, td = np.radians(theta_h)[:, None], np.radians(theta_d)[:, None]
    a = np.full_like(th, np.radians(phi_h + phi_d))
    axis = np.array([-np.sin(np.radians(phi_h)), np.cos(np.radians(phi_h)), 0.0])

    def tilt(v):
        # Rodrigues' rotation by theta_h about the axis.
        return (v * np.cos(th) + np.cross(axis, v) * np.sin(th)
                + axis * (v @ axis)[:, None] * (1 - np.cos(th)))

    L = np.concatenate([np.sin(td) * np.cos(a), np.sin(td) * np.sin(a), np.cos(td)], axis=1)
    V = np.concatenate([-L[:, :2], L[:, 2:]], axis=1)
    return tilt(L), tilt(V)


@pytest.mark.parametrize("name, keywords", [
    ("halfdiff", {"model": "ggx", "theta_d": 40, "theta_h": 15, "phi_d": 120}),
    ("slice", {"model": "cook-torrance", "phi_d": 10}),
    ("slice", {"model": "phong", "phi_d": 90, "theta_h_axis": "linear"}),
])
def test_values_are_fr_at_the_rows_own_pair(name, keywords):
    state = lobescope.State(**keywords)
    t = lobescope.samples(state, name)
    L, V = pairs(t["theta_h_deg"].astype(np.float64), t["theta_d_deg"].astype(np.float64),
                 float(t["phi_d_deg"][0]), 180.0)
    above = (L[:, 2] > 1e-6) & (V[:, 2] > 1e-6)
    want = np.where(above, state.model.fr(L, V), 0)
    np.testing.assert_allclose(t["value"], want, rtol=1e-4, atol=1e-7)
    # At phi_d 90 both directions are at theta_d from the half vector across its plane: both
    # above the horizon (their height cos theta_d cos theta_h); elsewhere some rows lie under it.
    assert above.all() == (keywords["phi_d"] == 90)


def test_the_keywords_are_checked_with_the_programs_ranges():
    cases = [({"theta_d": 95}, "theta_d=95: expected 0 <= theta_d <= 90"),
             ({"phi_d": -1}, "phi_d=-1: expected 0 <= phi_d <= 180"),
             ({"colormap": "jet"}, "colormap='jet': expected one of grey|viridis"),
             ({"theta_h_axis": "log"}, "theta_h_axis='log': expected one of sqrt|linear"),
             ({"view": "globe"}, "expected one of plots|3d|halfdiff|slice|polar|sphere")]
    for keywords, message in cases:
        with pytest.raises(ValueError) as e:
            lobescope.State(**keywords)
        assert message in str(e.value)
    with pytest.raises(TypeError, match="theta_h_axis, colormap"):
        lobescope.State(theta=3)
    state = lobescope.State()
    with pytest.raises(ValueError, match="step goes with plot cut, cylinder and polar"):
        lobescope.samples(state, "halfdiff", step=1)
    with pytest.raises(ValueError, match="cells goes with plot disk, slice and sphere"):
        lobescope.samples(state, "polar", cells=10)


def test_render_of_each_view_is_the_companions_png(tmp_path):
    from conftest import read_png
    for view in ("halfdiff", "slice", "polar", "sphere"):
        out = tmp_path / f"{view}.png"
        run_cli("render", "-o", str(out), "--view", view, "--compare-model", "lambert",
                "--colormap", "viridis", "--log")
        got = lobescope.render(lobescope.State(view=view, compare="lambert", colormap="viridis",
                                               log=True))
        np.testing.assert_array_equal(got, read_png(out.read_bytes()), err_msg=view)


def test_halfdiff_figure_draws_the_tables_curves():
    models = [lobescope.Model("phong"), lobescope.Model("ggx")]
    fig = plot.halfdiff(models, theta_d=30, theta_h=10, phi_d=60, scale=2)
    top, bottom = fig.axes[:2]
    for i, m in enumerate(models):
        t = lobescope.samples(lobescope.State(model=m, theta_d=30, theta_h=10, phi_d=60),
                              "halfdiff")
        x, y = top.get_lines()[i].get_data()
        np.testing.assert_array_equal(x, t["theta_h_deg"][:91])
        np.testing.assert_allclose(y, 2 * t["value"][:91].astype(np.float64))
        x, y = bottom.get_lines()[i].get_data()
        np.testing.assert_array_equal(x, t["theta_d_deg"][91:])
        np.testing.assert_allclose(y, 2 * t["value"][91:].astype(np.float64))


def test_slice_figure_shows_a_above_the_diagonal_and_b_below():
    fig = plot.slice("phong", compare="lambert", cells=6, colormap="viridis",
                     theta_h_axis="linear")
    image = fig.axes[0].get_images()[0]
    shown = np.asarray(image.get_array())
    a = lobescope.samples(lobescope.State(model="phong", theta_h_axis="linear"), "slice",
                          cells=6)["value"].reshape(6, 6)
    b = lobescope.samples(lobescope.State(model="lambert", theta_h_axis="linear"), "slice",
                          cells=6)["value"].reshape(6, 6)
    rows, columns = np.indices((6, 6))
    np.testing.assert_allclose(shown, np.where(rows < columns, b, a))
    assert image.get_cmap().name == "viridis"


def test_polar_figure_draws_the_cut_as_radii():
    fig = plot.polar(["cook-torrance", "lambert"], incident=40, cut=10, step=5, log=False)
    ax = fig.axes[0]
    t = lobescope.samples(lobescope.State(model="cook-torrance", incident=40, cut=10), "polar",
                          step=5)
    angle, radius = ax.get_lines()[0].get_data()
    np.testing.assert_allclose(np.degrees(angle), t["angle_deg"], atol=1e-4)
    np.testing.assert_allclose(radius, t["value"].astype(np.float64))
    marks = {line.get_label(): np.degrees(line.get_data()[0][0]) for line in ax.get_lines()}
    assert marks["light"] == pytest.approx(-40) and marks["mirror"] == pytest.approx(40)


def test_slice_pixels_show_the_horizon_and_the_diagonal():
    """Lambert is one value wherever both directions are above the horizon: white in the grey
    map, black past theta_h + theta_d = 90 at phi_d 0; material B takes the cells below the
    diagonal (a Lambert of Kd 1e-6 is black beside one of 0.6)."""
    def pixel(image, theta_h, theta_d):
        # The image's square: 45 pixels in from the left and the bottom, 382 wide at 1024 x 512,
        # theta_h across at sqrt(theta_h / 90) of it.
        x = int(45 + np.sqrt(theta_h / 90) * 382)
        y = int(45 + theta_d / 90 * 382)
        return tuple(image[image.shape[0] - 1 - y, x])

    alone = lobescope.render(lobescope.State(view="slice", model="lambert", phi_d=0))
    assert pixel(alone, 5, 5) == (255, 255, 255)
    assert pixel(alone, 40, 40) == (255, 255, 255)
    assert pixel(alone, 80, 80) == (0, 0, 0)
    assert pixel(alone, 60, 50) == (0, 0, 0)
    two = lobescope.render(lobescope.State(view="slice", model="lambert",
                                           compare=lobescope.Model("lambert", Kd=1e-6)))
    assert pixel(two, 2, 60) == (255, 255, 255)
    assert pixel(two, 60, 10) == (0, 0, 0)
