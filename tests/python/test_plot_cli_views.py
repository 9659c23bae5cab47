"""python3 -m lobescope.plot halfdiff, slice, polar and sphere: the figure each draws against
lobescope.plot's function called with the same options, and their options' checks against the
companion's messages."""

import numpy as np
import pytest

from lobescope import Model, _plot_cli, load_merl, plot
from test_plot_cli import companion, one_line, plot_cli

GGX = Model("ggx", alpha=0.2)


def figure_data(fig):
    """Everything the figure plots, as arrays: each line's points and each image's cells, axes
    by axes, and the figure's size."""
    data = [np.asarray(fig.get_size_inches(), dtype=np.float64)]
    for ax in fig.axes:
        data += [np.asarray(line.get_xydata(), dtype=np.float64) for line in ax.get_lines()]
        data += [np.ma.filled(np.ma.asarray(image.get_array(), dtype=np.float64), np.nan)
                 for image in ax.get_images()]
    return data


def drawn(monkeypatch, tmp_path, argv):
    """The figure the command line draws, caught as it is saved, and the file it wrote."""
    caught = []
    save = _plot_cli._save

    def keep(fig, *args):
        caught.append(fig)
        save(fig, *args)

    monkeypatch.setattr(_plot_cli, "_save", keep)
    out = tmp_path / "f.png"
    assert _plot_cli.run([*argv, "-o", str(out), "--dpi", "20"]) == 0
    assert out.read_bytes()[:4] == b"\x89PNG"
    (fig,) = caught
    return fig


# (the command line, the same figure called from Python). The decimals are those the core reads
# to the nearest float, as Model and State hold a Python number.
SAME_FIGURES = [
    (["halfdiff", "--model", "ggx", "--param", "alpha=0.2", "--compare-model", "cook-torrance",
      "--theta-d", "30.1", "--theta-h", "12", "--phi-d", "75", "--weight", "cos-out", "--log"],
     lambda: plot.halfdiff([GGX, Model("cook-torrance")], theta_d=30.1, theta_h=12, phi_d=75,
                           weight="cos-out", log=True)),
    (["halfdiff", "--width", "4"], lambda: plot.halfdiff("phong", width=4)),
    (["albedo", "--model", "ward", "--param", "alpha_x=0.05", "--azimuth", "90"],
     lambda: plot.albedo(Model("ward", alpha_x=0.05), azimuth=90)),
    (["cut", "--model", "ward", "--param", "alpha_x=0.05", "--azimuth", "60", "--step", "1"],
     lambda: plot.cut(Model("ward", alpha_x=0.05), azimuth=60, step=1)),
    (["halfdiff", "--model", "ward", "--param", "alpha_x=0.05", "--azimuth", "90"],
     lambda: plot.halfdiff(Model("ward", alpha_x=0.05), azimuth=90)),
    (["slice", "--model", "phong", "--param", "n=50", "--compare-model", "lambert", "--phi-d",
      "45", "--theta-h-axis", "linear", "--colormap", "viridis", "--cells", "30", "--scale",
      "auto"],
     lambda: plot.slice(Model("phong", n=50), phi_d=45, compare=Model("lambert"),
                        theta_h_axis="linear", colormap="viridis", cells=30, scale="auto")),
    (["slice", "--model", "ward", "--param", "alpha_x=0.05", "--azimuth", "-45", "--cells", "20"],
     lambda: plot.slice(Model("ward", alpha_x=0.05), azimuth=-45, cells=20)),
    (["slice", "--model", "cook-torrance", "--weight", "cos-in", "--log"],
     lambda: plot.slice("cook-torrance", weight="cos-in", log=True)),
    (["polar", "--model", "blinn-phong", "--compare-model", "phong", "--incident", "50",
      "--cut", "20", "--step", "0.5", "--weight", "cos-in", "--scale", "2"],
     lambda: plot.polar(["blinn-phong", "phong"], incident=50, cut=20, step=0.5, weight="cos-in",
                        scale=2)),
    (["polar", "--model", "ggx", "--param", "alpha_u=0.05", "--azimuth", "120", "--step", "1"],
     lambda: plot.polar(Model("ggx", alpha_u=0.05), azimuth=120, step=1)),
    (["polar", "--model", "ggx", "--param", "alpha=0.2", "--log"],
     lambda: plot.polar(GGX, log=True)),
    (["sphere", "--model", "ward", "--param", "alpha_x=0.05", "--param", "alpha_y=0.4",
      "--compare-model", "lambert", "--incident", "40", "--azimuth", "20", "--exposure", "1.5",
      "--cells", "64", "--width", "page"],
     lambda: plot.sphere(Model("ward", alpha_x=0.05, alpha_y=0.4), 40, 20, 1.5,
                         compare=Model("lambert"), cells=64, width="page")),
    (["sphere"], lambda: plot.sphere("phong")),
    (["sphere", "--model", "ggx", "--environment", "default", "--env-rotate", "30", "--spp", "3",
      "--seed", "7", "--cells", "24"],
     lambda: plot.sphere("ggx", environment="default", env_rotate=30, spp=3, seed=7, cells=24)),
]


@pytest.mark.parametrize("argv, called", SAME_FIGURES, ids=lambda v: " ".join(v)
                         if isinstance(v, list) else "")
def test_the_figure_is_the_python_calls(argv, called, monkeypatch, tmp_path):
    ours, theirs = figure_data(drawn(monkeypatch, tmp_path, argv)), figure_data(called())
    assert len(ours) == len(theirs)
    for a, b in zip(ours, theirs):
        np.testing.assert_array_equal(a, b)


@pytest.mark.parametrize("argv, called", [
    (["sphere", "--cells", "24"], lambda m: plot.sphere(m, cells=24)),
    (["slice", "--lookup", "nearest", "--cells", "20", "--compare-model", "phong"],
     lambda m: plot.slice(m, cells=20, compare=Model("phong"))),
])
def test_a_measured_material_is_drawn_as_from_python(argv, called, merl_file, monkeypatch,
                                                     tmp_path):
    lookup = "nearest" if "--lookup" in argv else "linear"
    ours = figure_data(drawn(monkeypatch, tmp_path, [*argv, "--merl", merl_file]))
    theirs = figure_data(called(load_merl(merl_file, lookup=lookup)))
    assert len(ours) == len(theirs)
    for a, b in zip(ours, theirs):
        np.testing.assert_array_equal(a, b)


def test_the_slice_takes_its_colours_and_axis(monkeypatch, tmp_path):
    fig = drawn(monkeypatch, tmp_path, ["slice", "--colormap", "viridis", "--theta-h-axis",
                                        "linear", "--cells", "10"])
    ax = fig.axes[0]
    assert ax.get_images()[0].get_cmap().name == "viridis"
    # Linear spacing: 45 degrees of theta_h halfway across.
    ticks = dict(zip([t.get_text() for t in ax.get_xticklabels()], ax.get_xticks()))
    assert ticks["45"] == pytest.approx(0.5)


# Each option of these views refused as lobescope-cli samples refuses it for the same plot.
BAD_VALUES = [
    ("halfdiff", ["--theta-d", "91"]),
    ("halfdiff", ["--theta-h", "-0.5"]),
    ("halfdiff", ["--theta-d", "abc"]),
    ("halfdiff", ["--phi-d", "181"]),
    ("halfdiff", ["--weight", "up"]),
    ("halfdiff", ["--scale", "2e6"]),
    ("halfdiff", ["--compare-model", "phong", "--compare-param", "n=-3"]),
    ("slice", ["--phi-d", "nan"]),
    ("slice", ["--theta-h-axis", "log"]),
    ("slice", ["--colormap", "jet"]),
    ("slice", ["--cells", "0"]),
    ("slice", ["--cells", "1001"]),
    ("slice", ["--compare-channel", "r"]),
    ("polar", ["--incident", "100"]),
    ("polar", ["--azimuth", "inf"]),
    ("halfdiff", ["--azimuth", "nan"]),
    ("polar", ["--cut", "-95"]),
    ("polar", ["--step", "0"]),
    ("polar", ["--step", "91"]),
    ("sphere", ["--exposure", "21"]),
    ("sphere", ["--exposure", "1e400"]),
    ("sphere", ["--incident", "-1"]),
    ("sphere", ["--azimuth", "inf"]),
    ("sphere", ["--cells", "2049"]),
    ("sphere", ["--cells", "0"]),
    ("sphere", ["--model", "ggx", "--param", "alpha=2"]),
    ("sphere", ["--environment", "sky"]),
    ("sphere", ["--environment", "constant:-1"]),
    ("sphere", ["--env-rotate", "nan"]),
    ("sphere", ["--spp", "0"]),
    ("sphere", ["--spp", "1.5"]),
    ("sphere", ["--seed", "-1"]),
]


@pytest.mark.parametrize("kind, args", BAD_VALUES)
def test_bad_values_fail_as_the_companions(kind, args, tmp_path):
    out = tmp_path / "f.pdf"
    out.write_bytes(b"kept")
    ours = plot_cli(kind, *args, "-o", str(out))
    theirs = companion("samples", "--plot", kind, *args)
    assert (ours.returncode, theirs.returncode) == (2, 2), (ours.stderr, theirs.stderr)
    message = one_line(ours.stderr, "lobescope.plot")
    assert message == one_line(theirs.stderr, "lobescope-cli")
    assert message.startswith(f"{args[-2]} '{args[-1]}'")
    assert out.read_bytes() == b"kept"
    assert [p.name for p in tmp_path.iterdir()] == ["f.pdf"]


def test_an_environment_picture_that_cannot_be_read_fails_as_the_companions(tmp_path):
    truncated = tmp_path / "cut.hdr"
    truncated.write_bytes(b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8 +X 16\n\x02\x02")
    for picture in (tmp_path / "missing.hdr", truncated):
        out = tmp_path / "f.png"
        ours = plot_cli("sphere", "--environment", str(picture), "-o", str(out))
        theirs = companion("samples", "--plot", "sphere", "--environment", str(picture))
        assert (ours.returncode, theirs.returncode) == (1, 1), (ours.stderr, theirs.stderr)
        assert one_line(ours.stderr, "lobescope.plot") == one_line(theirs.stderr, "lobescope-cli")
        assert not out.exists()


@pytest.mark.parametrize("kind, options", [
    ("halfdiff", ["--theta-d", "--theta-h", "--phi-d", "--weight", "--log", "--scale",
                  "--compare-model"]),
    ("slice", ["--phi-d", "--theta-h-axis", "--colormap", "--cells", "--weight", "--log",
               "--compare-merl"]),
    ("polar", ["--incident", "--cut", "--step", "--weight", "--log", "--compare-model-file"]),
    ("sphere", ["--incident", "--azimuth", "--exposure", "--environment", "--env-rotate", "--spp",
                "--seed", "--cells", "--compare-model"]),
])
def test_help_lists_the_views_options(kind, options):
    done = plot_cli(kind, "--help")
    assert done.returncode == 0, done.stderr
    for option in options:
        assert f"  {option} " in done.stdout, option


@pytest.mark.parametrize("kind, option", [
    ("sphere", ["--weight", "cos-out"]),
    ("sphere", ["--theta-d", "30"]),
    ("polar", ["--cells", "20"]),
    ("halfdiff", ["--incident", "40"]),
])
def test_options_of_other_views_are_refused(kind, option, tmp_path):
    done = plot_cli(kind, *option, "-o", str(tmp_path / "f.pdf"))
    assert done.returncode == 2
    assert one_line(done.stderr, "lobescope.plot") == \
        f"unrecognized arguments: {' '.join(option)} (see lobescope.plot {kind} --help)"
