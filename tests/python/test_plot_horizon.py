"""Directions on the horizon: the program forms the direction at 90 degrees from the float nearest
pi/2, whose z is -4.37e-8. The half-vector models and model files take it as on the surface and
give their limit from above there, so that no cut curve and no albedo drops to 0 at its end."""

import numpy as np
import pytest

import lobescope
from lobescope import _plot_sampling as sampling

FIVE = ["ggx", "blinn-phong", "ward", "ashikhmin-shirley", "principled"]


def fr_at(model, light, cut, angles):
    return np.asarray(model.fr(light, sampling.cut_directions(np.asarray(angles, float), cut)),
                      dtype=np.float64)


@pytest.mark.parametrize("name", FIVE)
@pytest.mark.parametrize("incident, cut", [(30, 0), (70, 0), (45, 40)])
def test_cut_curves_reach_the_horizon_without_a_drop(name, incident, cut):
    model = lobescope.Model(name)
    state = lobescope.State(model=model, incident=incident, cut=cut)
    table = lobescope.samples(state, plot="cut")
    ends = np.stack([table[c][[0, -1]] for c in ("x", "y", "z")], -1).astype(np.float32)
    assert np.all(ends[:, 2] < 0)  # the program's own float directions at -90 and 90
    at_90 = np.asarray(model.fr(state.light, ends), dtype=np.float64)
    peak = float(np.max(table["value"]))
    near = fr_at(model, state.light, cut, [-89.9, 89.9])
    limit = fr_at(model, state.light, cut, [-89.999, 89.999])
    # Ashikhmin-Shirley's diffuse term falls to 0 at grazing by its design; the others keep
    # their diffuse or sheen part there.
    if name != "ashikhmin-shirley":
        assert np.all(at_90 > 0)
    np.testing.assert_allclose(at_90, near, atol=0.05 * peak)
    np.testing.assert_allclose(at_90, limit, rtol=1e-3, atol=1e-4 * peak)


@pytest.mark.parametrize("name", FIVE)
def test_albedo_at_grazing_light_is_its_limit(name):
    near, grazing = lobescope.Model(name).albedo([89.9, 90])
    assert grazing > 0
    assert grazing == pytest.approx(near, rel=0.02, abs=1e-3)


@pytest.mark.parametrize("formula, at_horizon", [
    # cos_v goes to 0: the limit from above is the diffuse part alone.
    ("fr = Kd / pi + cos_v", 0.5 / np.pi),
    # A grazing-bright lobe 1 / cos_v: its limit is infinite, drawn as 0.
    ("fr = Kd / (pi * cos_v)", 0.0),
    # Continuous through z = 0, as formulas of the half vector are.
    ("fr = Kd / pi * (1 + hz)", None),
])
def test_a_model_file_on_the_horizon_is_its_limit_from_above(formula, at_horizon, tmp_path):
    path = tmp_path / "m.lbm"
    path.write_text("name Grazing\nparam Kd 0.5 0 1 0.01 diffuse reflectance, unitless\n"
                    + formula + "\n")
    model = lobescope.Model.from_file(str(path))
    state = lobescope.State(model=model, incident=30)
    table = lobescope.samples(state, plot="cut")
    ends = np.stack([table[c][[0, -1]] for c in ("x", "y", "z")], -1).astype(np.float32)
    got = np.asarray(model.fr(state.light, ends), dtype=np.float64)
    if at_horizon is None:
        at_horizon = fr_at(model, state.light, 0, [-89.9999, 89.9999])
    np.testing.assert_allclose(got, at_horizon, rtol=1e-5, atol=1e-7)
    # Below the surface it still reflects nothing.
    below = np.asarray(model.fr(state.light, np.array([[0.6, 0.0, -0.8]], np.float32)))
    assert np.all(below == 0)


def test_the_lobes_grid_folds_onto_the_horizon_at_its_own_azimuths():
    mirror = sampling.mirror_direction(lobescope.State(model=lobescope.Model("ggx"),
                                                       incident=80).light)
    grid = sampling.lobe_directions(mirror)
    folded = sampling.onto_surface(grid)
    below = grid[..., 2] < 0
    assert below.any() and np.all(folded[..., 2] >= 0)
    assert np.array_equal(folded[~below], grid[~below])
    moved = folded[below]
    length = np.linalg.norm(moved, axis=-1)
    np.testing.assert_allclose(length[length > 0], 1.0, rtol=1e-12)
    kept = length > 0
    np.testing.assert_allclose(np.arctan2(moved[kept, 1], moved[kept, 0]),
                               np.arctan2(grid[below][kept, 1], grid[below][kept, 0]))
