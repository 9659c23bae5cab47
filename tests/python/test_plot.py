"""lobescope.plot: the figures' files, axes, peaks, legends and checks, read back from the
matplotlib Figure objects."""

import os
import re
import subprocess

import numpy as np
import pytest
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.figure import Figure

import lobescope
from lobescope import plot
from lobescope import _plot_sampling as sampling


def companion_error(*args):
    """The one-line message lobescope-cli gives for a bad command line (status 2)."""
    done = subprocess.run([os.environ["LOBESCOPE_CLI"], *args], capture_output=True, text=True,
                          check=False)
    assert done.returncode == 2, done.stderr
    line = done.stderr.strip()
    assert "\n" not in line
    return line.removeprefix("lobescope-cli: ")


def drawn_lines(ax):
    """The materials' curves in the order drawn: the lines the legend names."""
    labelled = set(ax.get_legend_handles_labels()[1])
    return [line for line in ax.get_lines() if line.get_label() in labelled]


def curves(ax):
    return [line.get_data() for line in drawn_lines(ax)]


FIGURES = {
    "cut": lambda m: plot.cut([m, m.with_params(n=200)], incident=40, cut=15),
    "cylinder": lambda m: plot.cylinder(m, cone=45, log=True),
    "disk": lambda m: plot.disk(m, resolution=64, weight="cos-out"),
    "albedo": lambda m: plot.albedo(m, theta=[0, 30, 60, 89]),
    "lobe": lambda m: plot.lobe(m, incident=50),
    "views": lambda m: plot.views([m, lobescope.Model("cook-torrance")], resolution=48),
    "halfdiff": lambda m: plot.halfdiff([m, lobescope.Model("lambert")], log=True),
    "slice": lambda m: plot.slice(m, compare="ggx", cells=30, weight="cos-in"),
    "polar": lambda m: plot.polar(m, log=True, scale="auto"),
}


@pytest.mark.parametrize("name", FIGURES)
def test_each_figure_writes_pdf_and_svg(name, tmp_path):
    fig = FIGURES[name](lobescope.Model("phong"))
    for form, magic in (("pdf", b"%PDF-"), ("svg", b"<svg")):
        path = tmp_path / f"{name}.{form}"
        fig.savefig(path)
        assert magic in path.read_bytes()[:400]


def tick_labels(axis):
    """(location, label text) of the major ticks inside the axis's view."""
    lo, hi = sorted(axis.get_view_interval())
    return [(t.get_loc(), t.label1.get_text()) for t in axis.get_major_ticks()
            if lo - 1e-9 * abs(hi) <= t.get_loc() <= hi + 1e-9 * abs(hi)]


def label_value(text):
    """The number a tick label shows: plain decimals or a power of ten in mathtext."""
    power = re.fullmatch(r"\$\\mathdefault\{10\^\{(.+)\}\}\$", text)
    if power:
        return 10.0 ** float(power.group(1).replace("−", "-"))
    return float(text.replace("−", "-"))


def assert_round_ticks(axis):
    """Ticks a reader reads at once: on a linear axis whole multiples of one spacing of at most
    two significant digits (0.25, 30, 45), on a log axis whole powers of ten, each labelled with
    the value at its position."""
    ticks = tick_labels(axis)
    assert len(ticks) >= 3
    locs = np.array([loc for loc, _ in ticks])
    if axis.get_scale() == "log":
        powers = np.log10(locs)
        np.testing.assert_allclose(powers, np.round(powers), atol=1e-9)
    else:
        spacing = np.diff(locs)
        np.testing.assert_allclose(spacing, spacing[0], rtol=1e-9)
        assert float(f"{spacing[0]:.2g}") == pytest.approx(spacing[0], rel=1e-12)
        np.testing.assert_allclose(locs / spacing[0], np.round(locs / spacing[0]), atol=1e-9)
    for loc, text in ticks:
        assert label_value(text) == pytest.approx(loc, rel=1e-9, abs=1e-12), (loc, text)


@pytest.mark.parametrize("make, axes", [
    (lambda m: plot.cut(m), lambda f: [f.axes[0].xaxis, f.axes[0].yaxis]),
    (lambda m: plot.cylinder(m, log=True), lambda f: [f.axes[0].xaxis, f.axes[0].yaxis]),
    (lambda m: plot.cut(m, scale=2, weight="cos-in"), lambda f: [f.axes[0].yaxis]),
    (lambda m: plot.disk(m, resolution=32), lambda f: [f.axes[1].yaxis]),
    (lambda m: plot.disk(m, resolution=32, log=True), lambda f: [f.axes[1].yaxis]),
    (lambda m: plot.albedo(m), lambda f: [f.axes[0].xaxis, f.axes[0].yaxis]),
])
def test_ticks_are_round_values_at_their_positions(make, axes):
    fig = make(lobescope.Model("phong", n=300))
    fig.draw_without_rendering()
    for axis in axes(fig):
        assert_round_ticks(axis)


def test_units_on_every_axis():
    fig = plot.views(lobescope.Model("phong"), resolution=16, weight="cos-out")
    cut_ax, cylinder_ax, disk_ax, bar_ax = fig.axes
    assert cut_ax.get_xlabel() == r"$\theta_o$ (°)"
    assert cylinder_ax.get_xlabel() == r"$\varphi_o$ (°)"
    for ax in (cut_ax, cylinder_ax, bar_ax):
        assert ax.get_ylabel() == r"$f_r \cos\theta_o$ (1/sr)"
    assert "(°)" in disk_ax.get_xlabel()


def test_disk_ruler_and_circles_stand_at_their_equal_area_radii():
    fig = plot.disk(lobescope.Model("lambert"), resolution=16)
    fig.draw_without_rendering()
    ax = fig.axes[0]
    ticks = dict((text, loc) for loc, text in tick_labels(ax.xaxis) if loc > 0)
    radii = {round(float(np.hypot(*line.get_xydata()[0])), 9) for line in ax.get_lines()}
    for theta in (20, 45, 60, 90):
        expected = 2 * np.sin(np.radians(theta) / 2)
        assert ticks[str(theta)] == pytest.approx(expected, rel=1e-12)
        assert round(expected, 9) in radii


def brute_force_peak(model, light, directions_of, lo, hi):
    """The truth the figure's sampling is measured against, from a grid of 2 x 10^5 intervals:
    the highest value and the span of abscissas whose values lie within 1e-5 of it (a top that
    is flat to the float rounding of fr has no single abscissa)."""
    x = np.linspace(lo, hi, 200001)
    y = np.asarray(model.fr(light, directions_of(x)), dtype=np.float64)
    near = x[y >= y.max() * (1 - 1e-5)]
    return y.max(), near.min(), near.max()


# Phong's lobe of n = 10^4 is 0.6 degrees wide; in the cut plane 1 degree off the plane of
# incidence it peaks near atan(tan 33.3 cos 1) = 33.296 degrees, off the grids of both steps.
PEAK_CASES = [
    ("phong", {"n": 10000}, "cut", {"incident": 33.3, "cut": 1}, None),
    ("phong", {"n": 10000}, "cut", {"incident": 33.3, "cut": 1}, 0.5),
    ("phong", {"n": 800}, "cylinder", {"cone": 33.3}, None),
    ("cook-torrance", {}, "cut", {"incident": 47}, None),
    ("cook-torrance", {}, "cylinder", {"incident": 60, "cone": 20}, 3),
    ("ggx", {"alpha": 0.02}, "cut", {"incident": 21.7, "cut": 2}, None),
]


@pytest.mark.parametrize("name, params, kind, options, step", PEAK_CASES)
def test_highest_point_is_the_materials_maximum(name, params, kind, options, step):
    model = lobescope.Model(name, **params)
    light = lobescope.State(model=model, incident=options.get("incident", 30)).light
    if kind == "cut":
        fig = plot.cut(model, step=step, **options)
        c = options.get("cut", 0)
        peak, lo, hi = brute_force_peak(model, light, lambda t: sampling.cut_directions(t, c),
                                        -90, 90)
    else:
        fig = plot.cylinder(model, step=step, **options)
        c = options["cone"]
        peak, lo, hi = brute_force_peak(model, light, lambda p: sampling.cone_directions(p, c),
                                        -180, 180)
    ((x, y),) = curves(fig.axes[0])
    k = int(np.argmax(y))
    error = 2 * sampling.FINEST_STEP if step is None else step / 2
    assert lo - error <= x[k] <= hi + error
    assert y[k] <= peak * (1 + 1e-6)
    if step is None:
        assert y[k] >= peak * (1 - 1e-3)


def test_a_sharp_lobe_reaches_its_peak_where_a_coarse_table_does_not():
    # Phong's peak is (n + 2) Ks / 2 pi + Kd / pi at the mirror direction, at +incident in the
    # plane of incidence.
    model = lobescope.Model("phong", n=10000)
    p = model.params
    peak = (p["n"] + 2) * p["Ks"] / (2 * np.pi) + p["Kd"] / np.pi
    adaptive = curves(plot.cut(model, incident=33.3).axes[0])[0][1].max()
    coarse = curves(plot.cut(model, incident=33.3, step=2).axes[0])[0][1].max()
    assert adaptive == pytest.approx(peak, rel=0.01)
    assert coarse < 0.9 * peak


def test_adaptive_sampling_finds_a_lobe_between_its_grid_points():
    # A peak 0.05 degrees wide, 0.1 degrees from the nearest point of the 0.25-degree grid.
    x0, width = 12.3456, 0.05
    x, y = sampling.adaptive_samples(
        lambda x: 0.1 + np.exp(-0.5 * ((x - x0) / width) ** 2), -90.0, 90.0)
    k = int(np.argmax(y))
    assert abs(x[k] - x0) < 2 * sampling.FINEST_STEP
    assert y[k] >= 0.99 * 1.1
    assert np.all(np.diff(x) > 0) and x[0] == -90 and x[-1] == 90
    assert len(x) < 3000


@pytest.mark.parametrize("kind", ["cut", "cylinder"])
@pytest.mark.parametrize("material, azimuth", [("analytic", 180), ("measured", 180),
                                               ("anisotropic", 180), ("anisotropic", 65),
                                               ("measured", -30)])
def test_curves_are_the_companions_samples_at_its_angles(kind, material, azimuth, merl_file):
    # The figure's curve passes through the companion's own samples: the same directions and
    # the same values, for an analytic, a measured and an anisotropic material, the light at
    # its default azimuth and turned (the plane and the cone turn with it).
    model = {"analytic": lambda: lobescope.Model("phong", n=20),
             "measured": lambda: lobescope.load_merl(merl_file),
             "anisotropic": lambda: lobescope.Model("ggx", alpha_u=0.05, alpha_v=0.4)}[material]()
    state = lobescope.State(model=model, incident=50, azimuth=azimuth, cut=25, cone=40)
    table = lobescope.samples(state, plot=kind)
    angle = table["angle_deg" if kind == "cut" else "azimuth_deg"].astype(np.float64)
    if kind == "cut":
        ours = sampling.turned(sampling.cut_directions(angle, 25), azimuth)
        ax = plot.cut(model, incident=50, cut=25, azimuth=azimuth).axes[0]
    else:
        ours = sampling.turned(sampling.cone_directions(angle, 40), azimuth)
        ax = plot.cylinder(model, incident=50, cone=40, azimuth=azimuth).axes[0]
    np.testing.assert_allclose(ours, np.stack([table["x"], table["y"], table["z"]], -1),
                               atol=2e-6)
    ((x, y),) = curves(ax)
    at = np.searchsorted(x, angle)
    assert np.array_equal(x[at], angle)
    np.testing.assert_allclose(y[at], table["value"], rtol=1e-4)
    if material != "anisotropic":
        label = "Phong, n = 20" if material == "analytic" else model.parameter_line
        assert [t.get_text() for t in ax.get_legend().get_texts()] == [label]


def test_four_materials_four_legend_entries_in_distinct_styles():
    models = [lobescope.Model("phong", n=n) for n in (10, 40, 200, 1000)]
    ax = plot.cut(models).axes[0]
    assert [t.get_text() for t in ax.get_legend().get_texts()] == [
        f"Phong, n = {n}" for n in (10, 40, 200, 1000)]
    styles = {(line.get_color(), line.get_linestyle()) for line in drawn_lines(ax)}
    assert len(styles) == 4
    assert len({linestyle for _, linestyle in styles}) == 4
    named = plot.cylinder(models[:2], labels=["rough", "glossy"]).axes[0]
    assert [t.get_text() for t in named.get_legend().get_texts()] == ["rough", "glossy"]


def test_many_materials_put_the_legend_beside_the_axes_and_long_lines_wrap():
    models = [lobescope.Model("phong", n=n) for n in (10, 20, 40, 80, 160)]
    long = "   ".join(f"parameter{k}=0.{k}0" for k in range(8))
    fig = plot.cut(models, labels=[long] + [m.parameter_line for m in models[1:]])
    canvas = FigureCanvasAgg(fig)
    canvas.draw()
    ax = fig.axes[0]
    renderer = canvas.get_renderer()
    assert ax.get_legend().get_window_extent(renderer).x0 > ax.get_window_extent(renderer).x1
    text = ax.get_legend().get_texts()[0].get_text()
    assert "\n" in text and max(len(line) for line in text.split("\n")) <= 60
    assert text.replace("\n", "   ") == long
    assert fig.get_figwidth() > 3.5 + 60 * 0.05


def test_scale_auto_puts_the_largest_value_at_one():
    model = lobescope.Model("phong", n=500)
    ax = plot.cut(model, scale="auto").axes[0]
    ((_, y),) = curves(ax)
    assert y.max() == pytest.approx(1.0, rel=1e-12)
    peak = curves(plot.cut(model).axes[0])[0][1].max()
    assert ax.get_ylabel() == rf"$f_r$ × {1 / peak:.4g} (1/sr)"


def test_log_axis_spans_whole_decades():
    ax = plot.cut(lobescope.Model("phong", n=1000), log=True).axes[0]
    lo, hi = ax.get_ylim()
    assert ax.get_yscale() == "log"
    assert np.log10(lo) == pytest.approx(round(np.log10(lo)))
    assert np.log10(hi) == pytest.approx(round(np.log10(hi)))
    assert 1 <= np.log10(hi / lo) <= 6
    ((_, y),) = curves(ax)
    assert y.max() < hi and y.min() >= lo


# The figures check their options as a State does, and fail with its message and type.
@pytest.mark.parametrize("call, options", [
    (lambda m: plot.cut(m, incident=100), {"incident": 100}),
    (lambda m: plot.cut(m, cut="-91"), {"cut": "-91"}),
    (lambda m: plot.cylinder(m, cone=0), {"cone": 0}),
    (lambda m: plot.disk(m, weight="up"), {"weight": "up"}),
    (lambda m: plot.lobe(m, scale=-1), {"scale": -1}),
    (lambda m: plot.views(m, incident="abc"), {"incident": "abc"}),
])
def test_bad_options_raise_the_states_message(call, options):
    with pytest.raises((TypeError, ValueError)) as raised:
        call(lobescope.Model("phong"))
    with pytest.raises(raised.type) as state:
        lobescope.State(**options)
    assert str(raised.value) == str(state.value)
    assert str(raised.value).startswith(next(iter(options)) + "=")


@pytest.mark.parametrize("call, message", [
    (lambda m: plot.cut(m, step=0), "step '0': expected degrees in [0.01, 90]"),
    (lambda m: plot.cylinder(m, step="fine"), "step 'fine': expected degrees in [0.01, 90]"),
    (lambda m: plot.disk(m, resolution=2.5),
     "resolution '2.5': expected a whole number in [1, 1000]"),
    (lambda m: plot.cut([m, m], labels=["one"]),
     "labels: 1 given for 2 materials; give one per material"),
    (lambda m: plot.albedo([]), "materials: expected a Model or a list of one or more Models"),
    (lambda m: plot.lobe(m, ax=Figure().add_subplot()),
     "ax: the lobe needs a 3D Axes (projection='3d')"),
])
def test_bad_figure_arguments_raise_value_error(call, message):
    with pytest.raises(ValueError) as raised:
        call(lobescope.Model("phong"))
    assert str(raised.value) == message


def test_draws_into_a_given_axes():
    fig = Figure()
    left, right = fig.subplots(1, 2)
    assert plot.cut(lobescope.Model("phong"), ax=left) is fig
    assert plot.albedo(lobescope.Model("lambert"), ax=right) is fig
    assert len(left.get_lines()) == 1 and len(right.get_lines()) == 1
    beside = Figure().subfigures(1, 2)[1]
    assert plot.views(lobescope.Model("phong"), resolution=8, figure=beside) is beside
    assert len(beside.axes) == 4  # the cut, the cylinder, the disk and its colour bar


def test_the_other_figures_turn_with_the_light():
    # An anisotropic streak: every figure at azimuth 90 is the program's state at azimuth 90,
    # not the one at 180; the marks and the light's note follow.
    ggx = lobescope.Model("ggx", alpha_u=0.05, alpha_v=0.4)

    def turned(figure, **kw):
        return [np.asarray(line.get_ydata(), np.float64)
                for ax in figure(azimuth=90, **kw).axes for line in ax.get_lines()]

    for kind, kw in (("halfdiff", {"theta_d": 30}), ("polar", {"incident": 40, "step": 1})):
        state = lobescope.State(model=ggx, azimuth=90, theta_d=30, incident=40)
        extra = {"step": 1} if kind == "polar" else {}
        want = np.asarray(lobescope.samples(state, plot=kind, **extra)["value"], np.float64)
        lines = turned(lambda **k: getattr(plot, kind)(ggx, **k), **kw)
        got = np.concatenate(lines[:2]) if kind == "halfdiff" else lines[0]
        np.testing.assert_array_equal(got, want)
    image = plot.slice(ggx, azimuth=90, cells=20).axes[0].get_images()[0].get_array()
    table = lobescope.samples(lobescope.State(model=ggx, azimuth=90), plot="slice", cells=20)
    np.testing.assert_array_equal(np.asarray(image).ravel(), np.asarray(table["value"]))
    at_180 = plot.slice(ggx, cells=20).axes[0].get_images()[0].get_array()
    assert not np.array_equal(np.asarray(at_180), np.asarray(image))

    fig = plot.disk(ggx, incident=40, azimuth=90, resolution=21)
    marks = {line.get_label(): line.get_xydata()[0] for line in fig.axes[0].get_lines()
             if line.get_label() in ("light", "mirror")}
    rho = sampling.disk_radius_of(40)
    np.testing.assert_allclose(marks["light"], [0, rho], atol=1e-12)
    np.testing.assert_allclose(marks["mirror"], [0, -rho], atol=1e-12)
    assert "φᵢ = 90°" in plot.lobe(ggx, azimuth=90).axes[0].get_title()
    theta = [0, 45, 80]
    (line,) = plot.albedo(ggx, theta, azimuth=90).axes[0].get_lines()
    np.testing.assert_array_equal(line.get_ydata(), ggx.albedo(theta, azimuth=90))
    assert not np.array_equal(line.get_ydata(), ggx.albedo(theta))
