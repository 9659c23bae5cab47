"""Model.sample, Model.pdf and Model.check_sampler against the companion's sampler report and
the densities' own laws: broadcasting, the weights, the errors, and lobescope.plot.sampler."""

import re

import numpy as np
import pytest

import lobescope
from lobescope import plot

from conftest import run_cli

LAMBERT = lobescope.Model("lambert", Kd=0.3)


def light(theta_deg, phi_deg=180.0):
    t, p = np.radians(theta_deg), np.radians(phi_deg)
    return np.array([np.sin(t) * np.cos(p), np.sin(t) * np.sin(p), np.cos(t)])


def test_lambert_draws_cosine_weighted_directions_of_weight_kd():
    u = np.random.default_rng(5).random((20000, 2))
    wo, weight, pdf = LAMBERT.sample(light(40), u)
    assert wo.shape == (20000, 3) and weight.shape == pdf.shape == (20000,)
    assert wo.dtype == weight.dtype == pdf.dtype == np.float64
    np.testing.assert_allclose(np.linalg.norm(wo, axis=-1), 1, atol=1e-12)
    assert (wo[:, 2] > 0).all()
    np.testing.assert_allclose(pdf, wo[:, 2] / np.pi, rtol=1e-12)
    # fr is the float model's Kd / pi: every weight is Kd to float precision, and all are one.
    np.testing.assert_allclose(weight, 0.3, rtol=2.0**-23)
    assert np.ptp(weight) <= 1e-15
    # The mean of cos theta_o under cos / pi is the integral of cos^2 / pi, 2/3.
    assert abs(wo[:, 2].mean() - 2 / 3) < 5 * np.sqrt(1 / 18 / len(u))
    np.testing.assert_allclose(LAMBERT.pdf(light(40), wo), pdf, rtol=1e-15)
    assert LAMBERT.pdf(light(40), [0, 0.6, -0.8]) == 0


def test_sample_and_pdf_broadcast_as_numpy_does():
    lights = np.stack([light(10), light(70, 30)])[:, None, :]  # (2, 1, 3)
    u = np.random.default_rng(2).random((4, 2))                # (4, 2)
    wo, weight, pdf = LAMBERT.sample(lights, u)
    assert wo.shape == (2, 4, 3) and weight.shape == pdf.shape == (2, 4)
    for i in range(2):
        for k in range(4):
            one = LAMBERT.sample(lights[i, 0], u[k])
            np.testing.assert_array_equal(one[0], wo[i, k])
            assert one[1] == weight[i, k] and one[2] == pdf[i, k]
    assert np.ndim(LAMBERT.sample([0, 0, 1], [0.5, 0.5])[1]) == 0
    assert LAMBERT.pdf(lights, wo).shape == (2, 4)
    # float32 and integers are taken; a light off the unit length by less than 1e-5 is normalized.
    a = LAMBERT.sample(np.float32([0, 0, 1]), np.float32([0.25, 0.5]))
    b = LAMBERT.sample([0, 0, 1.000004], [0.25, 0.5])
    np.testing.assert_array_equal(a[0], b[0])
    assert LAMBERT.sample(np.zeros((0, 3)) + [0, 0, 1], np.zeros((0, 2)))[0].shape == (0, 3)


@pytest.mark.parametrize("call, error, words", [
    (lambda m: m.sample([0, 0, 2], [0.1, 0.1]), ValueError, "wi = (0, 0, 2) has length 2: expected a unit"),
    (lambda m: m.sample([[0, 0, 1], [0, 0, np.nan]], [0.1, 0.1]), ValueError, "wi[1] = "),
    (lambda m: m.sample([0, 0, 1], [0.5, 1.0]), ValueError,
     "u = (0.5, 1): expected numbers in [0, 1)"),
    (lambda m: m.sample([0, 0, 1], [[0.5, 0.5], [-0.1, 0.2]]), ValueError, "u[1] = (-0.1, 0.2)"),
    (lambda m: m.sample([0, 0, 1], [np.inf, 0.5]), ValueError, "[0, 1)"),
    (lambda m: m.sample([0, 0, 1], [0.5, 0.5, 0.5]), ValueError, "u must have shape (..., 2)"),
    (lambda m: m.sample([0, 1], [0.5, 0.5]), ValueError, "wi must have shape (..., 3)"),
    (lambda m: m.sample(np.tile([0, 0, 1.0], (2, 1)), np.zeros((3, 2))), ValueError,
     "wi and u do not broadcast: shapes (2, 3) and (3, 2)"),
    (lambda m: m.sample([0, 0, 1], np.array([0.5, 0.5], dtype=np.float16)), TypeError, "float16"),
    (lambda m: m.sample(np.array([0, 0, 1], dtype=complex), [0.5, 0.5]), TypeError, "complex"),
    (lambda m: m.sample([0, 0, 1], [True, False]), TypeError, "bool"),
    (lambda m: m.sample("up", [0.5, 0.5]), TypeError, "wi has dtype"),
    (lambda m: m.pdf([0, 0, 1], [0, 0, 0]), ValueError, "wo = (0, 0, 0)"),
    (lambda m: m.check_sampler(90.5), ValueError, "theta_deg=90.5: expected 0 <= theta_deg <= 90"),
    (lambda m: m.check_sampler(30, np.inf), ValueError, "azimuth_deg"),
    (lambda m: m.check_sampler(30, samples=999), ValueError,
     "samples=999: expected a number of draws in [1000, 100000000]"),
    (lambda m: m.check_sampler(30, samples=1e6), TypeError, "samples must be an int"),
    (lambda m: m.check_sampler(30, seed=-1), ValueError,
     "seed=-1: expected a whole number in [0, 2^64)"),
    (lambda m: m.check_sampler(30, seed=2**64), ValueError, "seed="),
    (lambda m: m.check_sampler(30, significance=1), ValueError, "significance=1"),
])
def test_bad_inputs_are_refused_with_what_is_accepted(call, error, words):
    with pytest.raises(error) as raised:
        call(LAMBERT)
    assert words in str(raised.value)


def report_figures(text):
    """chi2, dof, p-value and the albedo of lobescope-cli sampler's report."""
    chi2 = re.search(r"^chi2: (\S+) over (\d+) degrees of freedom, p-value (\S+) ", text, re.M)
    albedo = re.search(r"albedo (\S+) \+- (\S+)$", text, re.M)
    integral = re.search(r"pdf over the sphere (\S+),", text)
    return (float(chi2[1]), int(chi2[2]), float(chi2[3]), float(albedo[1]), float(integral[1]))


@pytest.mark.parametrize("theta, azimuth, seed", [(60, 30, 7), (0, 180, 1), (89.5, -45, 123)])
def test_check_sampler_gives_the_companions_figures(theta, azimuth, seed):
    text = run_cli("sampler", "--model", "lambert", "--param", "Kd=0.3", "--incident", str(theta),
                   "--azimuth", str(azimuth), "--samples", "100000", "--seed", str(seed)).decode()
    chi2, dof, p, albedo, integral = report_figures(text)
    r = LAMBERT.check_sampler(theta, azimuth, samples=100000, seed=seed)
    # The report prints each figure as the shortest text of its float.
    assert np.float32(r["chi2"]) == np.float32(chi2) and r["dof"] == dof
    assert np.float32(r["p_value"]) == np.float32(p)
    assert np.float32(r["albedo"]) == np.float32(albedo)
    assert np.float32(r["sphere_integral"]) == np.float32(integral)
    assert r["passes"] and r["chi2_passes"] and r["integrals_pass"] and r["bad_draws"] == 0
    counts, expected = r["counts"], r["expected"]
    assert counts.shape == expected.shape == (64, 128)
    assert counts.sum() == 100000 and abs(expected.sum() - 100000) < 1e-6 * 100000
    # Nothing below the surface: the lower half's rows are empty and expect nothing.
    assert not counts[:32].any() and not expected[:32].any() and r["empty_cells"] == 32 * 128
    again = LAMBERT.check_sampler(theta, azimuth, samples=100000, seed=seed)
    np.testing.assert_array_equal(again["counts"], counts)


def test_plot_sampler_draws_three_panels():
    check = LAMBERT.check_sampler(45, samples=20000)
    fig = plot.sampler(LAMBERT, check=check)
    panels = [ax for ax in fig.axes if ax.get_title()]
    assert [ax.get_title() for ax in panels] == ["draws", "expected: N x pdf over the cell",
                                                "difference"]
    np.testing.assert_array_equal(panels[0].images[0].get_array(), check["counts"])
    assert "pass" in fig._suptitle.get_text()
    fig.canvas.draw()
