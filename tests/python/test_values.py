"""The module's numbers against the companion program's: the views' samples, fr at their
directions, the albedo, the lobe and the picture of the same state."""

import numpy as np
import pytest

import lobescope
from conftest import MODELS, read_csv, read_png, run_cli

GGX_FILE = str(MODELS / "ggx.lbm")

# (the State's keywords, the same state as lobescope-cli options, the plot, samples()'s own
# keywords): the value column is fr itself at scale 1.
SAMPLED = [
    ({}, [], "cut", {}),
    ({"model": "phong", "incident": 60, "cut": 30},
     ["--model", "phong", "--incident", "60", "--cut", "30"], "cut", {"step": 0.25}),
    ({"model": "cook-torrance", "incident": 75, "cone": 40},
     ["--model", "cook-torrance", "--incident", "75", "--cone", "40"], "cylinder", {}),
    ({"model": "oren-nayar", "incident": 30}, ["--model", "oren-nayar", "--incident", "30"],
     "disk", {}),
    ({"model": "lambert", "incident": 0}, ["--model", "lambert", "--incident", "0"], "disk",
     {"cells": 37}),
    ({"model": lobescope.Model.from_file(GGX_FILE, Kd=0.3), "incident": 35},
     ["--model-file", GGX_FILE, "--param", "Kd=0.3", "--incident", "35"], "cut", {}),
    # The light turned: the cut and the cone turn with it, the disk stays in the surface frame.
    ({"model": "ggx", "incident": 50, "azimuth": 37},
     ["--model", "ggx", "--incident", "50", "--azimuth", "37"], "cut", {}),
    ({"model": "phong", "incident": 40, "azimuth": -400, "cone": 50},
     ["--model", "phong", "--incident", "40", "--azimuth", "-400", "--cone", "50"], "cylinder",
     {}),
    ({"model": "phong", "incident": 45, "azimuth": 90},
     ["--model", "phong", "--incident", "45", "--azimuth", "90"], "disk", {}),
]


def directions(columns):
    return np.stack([columns["x"], columns["y"], columns["z"]], axis=-1)


@pytest.mark.parametrize("keywords, options, plot, sampling", SAMPLED)
def test_fr_at_the_samples_directions_is_the_value_column(keywords, options, plot, sampling):
    state = lobescope.State(**keywords)
    flags = [f"--{k}={v}" for k, v in sampling.items()]
    printed = read_csv(run_cli("samples", "--plot", plot, *options, *flags))
    got = lobescope.samples(state, plot, **sampling)
    assert list(got) == list(printed)
    for name in printed:
        np.testing.assert_array_equal(got[name], printed[name], err_msg=name)
    fr = state.model.fr(state.light, directions(printed))
    assert fr.dtype == np.float32
    np.testing.assert_array_equal(fr, printed["value"])


@pytest.mark.parametrize("name", lobescope.models())
def test_every_model_gives_the_companions_values(name):
    state = lobescope.State(model=name, incident=40)
    printed = read_csv(run_cli("samples", "--plot", "cylinder", "--model", name, "--incident",
                               "40", "--cone", "50"))
    np.testing.assert_array_equal(state.model.fr(state.light, directions(printed)),
                                  printed["value"])


def test_measured_model_matches_the_companion(merl_file):
    for channel, lookup in [("lum", "linear"), ("g", "nearest")]:
        model = lobescope.load_merl(merl_file, channel=channel, lookup=lookup)
        state = lobescope.State(model=model, incident=40)
        printed = read_csv(run_cli("samples", "--plot", "cut", "--merl", merl_file,
                                   "--channel", channel, "--lookup", lookup, "--incident", "40"))
        np.testing.assert_array_equal(model.fr(state.light, directions(printed)),
                                      printed["value"])


def test_material_b_and_display_options_give_the_companions_columns(merl_file):
    state = lobescope.State(model=lobescope.Model("phong", n=30), compare="cook-torrance",
                            weight="cos-out", log=True, scale=2)
    printed = read_csv(run_cli("samples", "--plot", "cylinder", "--model", "phong", "--param",
                               "n=30", "--compare-model", "cook-torrance", "--weight", "cos-out",
                               "--log", "--scale", "2"))
    got = lobescope.samples(state, "cylinder")
    assert list(got) == list(printed) and "value_b" in got
    for name in printed:
        np.testing.assert_array_equal(got[name], printed[name], err_msg=name)


def test_fr_broadcasts_and_reads_both_float_widths():
    model = lobescope.Model("cook-torrance", m=0.2)
    theta = np.radians(np.arange(0, 90, 7.0))
    wo = np.stack([np.sin(theta), np.zeros_like(theta), np.cos(theta)], axis=-1)  # (13, 3)
    wi = wo[::3, None, :]                                                         # (5, 1, 3)
    grid = model.fr(wi, wo)
    assert grid.shape == (5, 13) and grid.dtype == np.float32
    one_by_one = [[model.fr(a[0], b) for b in wo] for a in wi]
    np.testing.assert_array_equal(grid, np.array(one_by_one, dtype=np.float32))
    np.testing.assert_array_equal(model.fr(wi.astype(np.float32), wo.astype(np.float32)), grid)
    # A strided view reads the same values as its copy.
    wide = np.repeat(wo, 2, axis=0)[::2]
    np.testing.assert_array_equal(model.fr(wi[:, 0], wide[:5]), model.fr(wi[:, 0], wo[:5]))
    assert model.fr(np.zeros((0, 3)), [0, 0, 1]).shape == (0,)


def test_large_arrays_give_the_values_of_small_ones():
    # Evaluated on all cores in chunks: every value is still the one of its own pair.
    rng = np.random.default_rng(7)
    v = rng.normal(size=(300_000, 3))
    v /= np.linalg.norm(v, axis=-1, keepdims=True)
    v[:, 2] = np.abs(v[:, 2])
    model = lobescope.Model("cook-torrance")
    light = np.array([0.5, 0, 0.866025403784])
    whole = model.fr(light, v)
    pieces = np.concatenate([model.fr(light, v[k:k + 1000]) for k in range(0, len(v), 1000)])
    np.testing.assert_array_equal(whole, pieces)


@pytest.mark.parametrize("model, options, tolerance", [
    (lobescope.Model("phong", n=80), ["--model", "phong", "--param", "n=80"], 1e-4),
    (lobescope.Model("cook-torrance", m=0.05), ["--model", "cook-torrance", "--param", "m=0.05"],
     3e-6),
])
def test_albedo_and_its_error_are_the_companions_columns(model, options, tolerance):
    text = run_cli("albedo", *options, "--incident", "0:90:15", f"--tolerance={tolerance}")
    # Read as doubles: the CSV prints each double's shortest text.
    rows = [list(map(float, line.split(","))) for line in text.decode().splitlines()[1:]]
    theta, rho, error = (np.array(column) for column in zip(*rows))
    got, estimate = model.albedo(theta, tolerance=tolerance, error=True)
    np.testing.assert_array_equal(got, rho)
    np.testing.assert_array_equal(estimate, error)
    assert isinstance(model.albedo(45), float)


def test_albedo_at_light_azimuths_is_the_companions_pairs():
    model = lobescope.Model("ggx", alpha_u=0.08, alpha_v=0.4)
    text = run_cli("albedo", "--model", "ggx", "--param", "alpha_u=0.08", "--param",
                   "alpha_v=0.4", "--incident", "0:85:17", "--azimuth", "-90:180:45")
    lines = text.decode().splitlines()
    assert lines[0] == "theta_i_deg,phi_i_deg,albedo,error"
    rows = np.array([list(map(float, line.split(","))) for line in lines[1:]])
    theta, phi = np.arange(0, 86, 17.0), np.arange(-90, 181, 45.0)
    # The rows run phi_i fastest: the (theta, phi) grid of numpy's broadcasting, flattened.
    np.testing.assert_array_equal(rows[:, 0], np.repeat(theta, phi.size))
    np.testing.assert_array_equal(rows[:, 1], np.tile(phi, theta.size))
    got, estimate = model.albedo(theta[:, None], azimuth=phi, error=True)
    assert got.shape == (theta.size, phi.size)
    np.testing.assert_array_equal(got.ravel(), rows[:, 2])
    np.testing.assert_array_equal(estimate.ravel(), rows[:, 3])
    # Anisotropic: the azimuth matters at grazing light; a scalar azimuth broadcasts, and
    # without one the light lies at 180 as the views place it.
    assert abs(got[-1, 2] - got[-1, 4]) > 1e-2 * got[-1, 2]
    np.testing.assert_array_equal(model.albedo(theta, azimuth=0), got[:, 2])
    np.testing.assert_array_equal(model.albedo(theta), got[:, 6])
    assert isinstance(model.albedo(45, azimuth=30), float)


@pytest.mark.parametrize("keywords, words", [
    ({"theta_deg": [10, 20], "azimuth": [0, 90, 180]}, "shape"),
    ({"theta_deg": 10, "azimuth": float("nan")}, "azimuth nan"),
    ({"theta_deg": [10, 20], "azimuth": [0, float("inf")]}, "azimuth inf"),
    ({"theta_deg": 10, "azimuth": "east"}, "azimuth"),
])
def test_albedo_refuses_an_azimuth_it_cannot_take(keywords, words):
    with pytest.raises(ValueError, match=words):
        lobescope.Model("ggx", alpha_u=0.1, alpha_v=0.3).albedo(**keywords)


def test_health_report_of_an_anisotropic_model_takes_the_light_around():
    model = lobescope.Model("ggx", alpha_u=0.05, alpha_v=0.4)
    report = model.check()
    line = run_cli("check", "--model", "ggx", "--param", "alpha_u=0.05", "--param",
                   "alpha_v=0.4").decode().splitlines()[0].split()
    largest = report["albedo_max"]
    assert np.float32(largest["albedo"]) == np.float32(line[2])
    assert largest["theta_deg"] == float(line[5])
    assert largest["azimuth_deg"] == float(line[8])
    np.testing.assert_array_equal(report["albedo"]["azimuth_deg"][:12],
                                  np.arange(0, 360, 30, dtype=np.float32))
    assert report["albedo"]["theta_deg"].size == 91 * 12


@pytest.mark.parametrize("keywords, options", [
    ({}, []),
    ({"normals": "direction", "up": "y"}, ["--normals=direction", "--up=y"]),
])
def test_lobe_mesh_is_the_companions_obj(keywords, options):
    state = lobescope.State(model="phong", incident=50, weight="cos-out")
    obj = run_cli("samples", "--plot", "lobe", "--model", "phong", "--incident", "50",
                  "--weight", "cos-out", *options).decode().splitlines()

    def rows(tag):
        return [l.split()[1:] for l in obj if l.split()[0] == tag]

    mesh = lobescope.lobe_mesh(state, **keywords)
    for name, tag in [("vertices", "v"), ("normals", "vn")]:
        np.testing.assert_array_equal(mesh[name], np.array(rows(tag), dtype=float)
                                      .astype(np.float32), err_msg=name)
    corners = [[int(c.split("/")[0]) - 1 for c in face] for face in rows("f")]
    np.testing.assert_array_equal(mesh["triangles"], np.array(corners))


@pytest.mark.parametrize("keywords, options", [
    ({}, []),
    ({"model": "phong", "view": "3d", "lobe": "solid", "turn": 30, "incident": 20},
     ["--model", "phong", "--view", "3d", "--lobe", "solid", "--turn", "30", "--incident", "20"]),
    ({"compare": "phong", "weight": "cos-in", "size": (640, 400)},
     ["--compare-model", "phong", "--weight", "cos-in", "--size", "640x400"]),
    ({"model": lobescope.Model.from_file(GGX_FILE), "compare": "cook-torrance"},
     ["--model-file", GGX_FILE, "--compare-model", "cook-torrance"]),
    # A long parameter line wraps, the viewer's own models' does not; the auto scale samples A.
    ({"model": lobescope.Model("principled", roughness=0.2), "scale": "auto"},
     ["--model", "principled", "--param", "roughness=0.2", "--scale", "auto"]),
    ({"model": lobescope.Model("cook-torrance", m=0.3), "compare": lobescope.Model("ward"),
      "scale": "auto", "log": True},
     ["--model", "cook-torrance", "--param", "m=0.3", "--compare-model", "ward", "--scale",
      "auto", "--log"]),
])
def test_render_is_the_png_render_writes(keywords, options, tmp_path):
    out = tmp_path / "frame.png"
    run_cli("render", "-o", str(out), *options)
    expected = read_png(out.read_bytes())
    got = lobescope.render(lobescope.State(**keywords))
    assert got.dtype == np.uint8 and got.shape == expected.shape
    np.testing.assert_array_equal(got, expected)


def test_health_report_gives_the_companions_figures():
    model = lobescope.Model("phong", n=200)
    report = model.check()
    lines = run_cli("check", "--model", "phong", "--param", "n=200").decode().splitlines()
    words = {line.split(":")[0]: line.split() for line in lines}
    assert report["healthy"]
    assert report["reciprocity"]["pairs"] == int(words["reciprocity"][words["reciprocity"]
                                                                      .index("over") + 1])
    assert report["values"]["evaluated"] == int(words["non-finite"][3])
    assert report["values"]["non_finite"] == report["values"]["negative"] == 0
    largest = report["albedo_max"]
    assert np.float32(largest["albedo"]) == np.float32(words["albedo"][2])
    assert largest["theta_deg"] == float(words["albedo"][5])
    np.testing.assert_array_equal(report["albedo"]["theta_deg"], np.arange(91, dtype=np.float32))


def test_health_report_tests_a_declared_isotropy(tmp_path):
    # A truthful declaration passes with the figures the companion prints; a formula that reads
    # h's tangent component and declares isotropic anyway fails; no declaration, no test.
    minnaert = str(MODELS / "minnaert.lbm")
    truthful = lobescope.Model.from_file(minnaert).check()
    assert truthful["healthy"] and truthful["isotropy"]["holds"]
    assert truthful["isotropy"]["rotation"]["pairs"] == 433 * 433
    line = next(x for x in run_cli("check", "--model-file", minnaert).decode().splitlines()
                if x.startswith("isotropy, both directions turned"))
    words = line.split()
    assert np.float32(truthful["isotropy"]["rotation"]["largest"]) == np.float32(
        words[words.index("rounding") + 1].rstrip(","))
    liar = tmp_path / "liar.lbm"
    liar.write_text("isotropic\nfr = 1 + 0.5 * hx\n")
    report = lobescope.Model.from_file(str(liar)).check()
    assert not report["healthy"] and not report["isotropy"]["holds"]
    assert report["isotropy"]["mirror"]["largest"] > 0.01
    assert "isotropy" not in lobescope.Model.from_file(str(MODELS / "ggx-anisotropic.lbm")).check()


def test_python_threads_share_models_and_the_drawing():
    # fr releases the GIL: threads evaluating one model at once get the values of one thread,
    # and a picture drawn on another thread is the one drawn here.
    from concurrent.futures import ThreadPoolExecutor
    rng = np.random.default_rng(3)
    v = rng.normal(size=(4, 50_000, 3))
    v[..., 2] = np.abs(v[..., 2])
    v /= np.linalg.norm(v, axis=-1, keepdims=True)
    model = lobescope.Model("oren-nayar", sigma=0.5)
    state = lobescope.State(model=model, view="3d")
    alone = [model.fr(v[k], v[3 - k]) for k in range(4)]
    here = lobescope.render(state)
    with ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda k: model.fr(v[k], v[3 - k]), range(4)))
        drawn = list(pool.map(lambda _: lobescope.render(state), range(2)))
    for a, b in zip(alone, together):
        np.testing.assert_array_equal(a, b)
    for picture in drawn:
        np.testing.assert_array_equal(picture, here)
