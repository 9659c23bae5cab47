"""fit against the companion's fit: a file synthesized from a model gives its parameters back."""

import json
import re

import numpy as np
import pytest

import lobescope
from conftest import MODELS, run_cli


@pytest.fixture(scope="module")
def cook_file(tmp_path_factory):
    path = tmp_path_factory.mktemp("fit") / "cook.binary"
    run_cli("tabulate", "--model", "cook-torrance", "--param", "Kd=0.3", "--param", "Fo=0.1",
            "--param", "m=0.25", "-o", str(path))
    return str(path)


def test_fit_of_a_synthesized_file_recovers_its_parameters(cook_file):
    result = lobescope.fit(lobescope.load_merl(cook_file), "cook-torrance")
    for name, value in {"Kd": 0.3, "Fo": 0.1, "m": 0.25}.items():
        assert result.params[name] == pytest.approx(value, rel=1e-3), name
    assert result.errors["cos"]["relative"] < 1e-3
    printed = run_cli("fit", "--merl", cook_file, "--fit-model", "cook-torrance").decode()
    assert f"model: {result.option_line}" in printed.splitlines()
    assert f"bins: {result.bins}" in printed.splitlines()
    # The fitted model is the one the option line names.
    again = lobescope.Model("cook-torrance", **result.params)
    assert again.params == result.model.params


# (the target, the model fitted, fit()'s keywords, the same fit as lobescope-cli options)
FITS = [
    (lambda: lobescope.Model("phong", Kd=0.4, Ks=0.2, n=40), lambda: "blinn-phong",
     {"metric": "log", "fix": {"Kd": 0.4}},
     ["--model", "phong", "--param", "Kd=0.4", "--param", "Ks=0.2", "--param", "n=40",
      "--fit-model", "blinn-phong", "--metric", "log", "--fix", "Kd=0.4"]),
    (lambda: lobescope.Model("cook-torrance", m=0.2),
     lambda: lobescope.Model.from_file(str(MODELS / "ggx.lbm")), {"fix": {"Kd": 0.6}},
     ["--model", "cook-torrance", "--param", "m=0.2", "--fit-model-file",
      str(MODELS / "ggx.lbm"), "--fix", "Kd=0.6"]),
    (lambda: lobescope.Model("ggx", alpha_u=0.1, alpha_v=0.3), lambda: "ggx",
     {"anisotropic": True, "fix": {"Kd": 0.6}},
     ["--model", "ggx", "--param", "alpha_u=0.1", "--param", "alpha_v=0.3", "--fit-model", "ggx",
      "--anisotropic", "--fix", "Kd=0.6"]),
    # The target in the frame of a light at azimuth 30, fitted with one roughness.
    (lambda: lobescope.Model("ggx", alpha_u=0.1, alpha_v=0.3), lambda: "ggx",
     {"azimuth": 30, "fix": {"Kd": 0.6}},
     ["--model", "ggx", "--param", "alpha_u=0.1", "--param", "alpha_v=0.3", "--azimuth", "30",
      "--fit-model", "ggx", "--fix", "Kd=0.6"]),
]


def test_a_fit_of_one_roughness_holds_the_two_equal_unless_anisotropic():
    target = lobescope.Model("ggx", alpha_u=0.1, alpha_v=0.3)
    one = lobescope.fit(target, "ggx", fix={"Kd": 0.6})
    assert one.params["alpha_u"] == one.params["alpha_v"]
    assert " --param alpha=" in one.option_line
    two = lobescope.fit(target, "ggx", fix={"Kd": 0.6}, anisotropic=True)
    assert two.params["alpha_u"] == pytest.approx(0.1, rel=1e-3)
    assert two.params["alpha_v"] == pytest.approx(0.3, rel=1e-2)
    assert two.errors["cos"]["relative"] < one.errors["cos"]["relative"]
    # The group name as a keyword, and among the aliases of both.
    model = lobescope.Model("ggx", alpha=0.2)
    assert model.params["alpha_u"] == model.params["alpha_v"] == 0.2
    assert [p["aliases"] for p in model.parameters][2:] == [["alpha"], ["alpha"]]


@pytest.mark.parametrize("target, fitted, keywords, options", FITS)
def test_fit_of_a_model_is_the_companions(target, fitted, keywords, options):
    result = lobescope.fit(target(), fitted(), **keywords)
    assert result.fixed == ["Kd"] and result.params["Kd"] == np.float32(keywords["fix"]["Kd"])
    printed = run_cli("fit", *options).decode().splitlines()
    assert f"model: {result.option_line}" in printed


# The companion's reasons, in Python's terms: the keyword and the entry of its dict.
@pytest.mark.parametrize("fitted, keywords, error, message", [
    ("cook-torrance", {"metric": "abs"}, ValueError, "metric 'abs': expected one of cos|log"),
    ("cook-torrance", {"fix": {"q": 1}}, ValueError,
     "fix={'q': 1}: cook-torrance has no parameter 'q'; its parameters are Kd, Fo, m"),
    ("cook-torrance", {"start": {"m": -1}}, ValueError, "start={'m': -1}: outside the range of m, "),
    ("cook-torrance", {"start": {"Kd": 0.5, "Fo": 0.2}, "fix": {"F0": 0.3}}, ValueError,
     "fix={'F0': 0.3}: Fo is already given as start={'Fo': 0.2}"),
    ("phong", {"fix": {"n": 2.5}}, ValueError,
     "fix={'n': 2.5}: outside the range of n, an integer in [0, 16777216]"),
    ("lambert", {"fix": {"Kd": 0.5}}, ValueError,
     "lambert has no free parameter to fit: every one is held by fix="),
    ("ggz", {}, ValueError, "model_name='ggz': expected one of lambert|"),
    ("cook-torrance", {"fix": [1]}, TypeError, "fix= takes a dict"),
    ("cook-torrance", {"fix": {"m": "0.2"}}, TypeError, "fix['m']= takes a number, not str"),
])
def test_bad_fit_requests_raise(fitted, keywords, error, message):
    with pytest.raises(error, match=re.escape(message)):
        lobescope.fit(lobescope.Model("lambert"), fitted, **keywords)


def test_a_target_zero_everywhere_has_no_relative_error(tmp_path):
    path = tmp_path / "zero.lbm"
    path.write_text("name Zero\nfr = 0\n")
    result = lobescope.fit(lobescope.Model.from_file(str(path)), "lambert")
    for metric in ("cos", "log"):
        error = result.errors[metric]
        assert error["relative"] is None, error
        assert error["relative_note"] == "the target is zero everywhere", error
        assert error["rms"] >= 0
    assert result.errors["cos"]["rms"] > 0
    printed = run_cli("fit", "--model-file", str(path), "--fit-model", "lambert").decode()
    assert "cos: rms" in printed and "relative n/a (target zero)" in printed


def test_more_free_parameters_than_a_fit_takes_raise(tmp_path):
    path = tmp_path / "many.lbm"
    names = [f"p{i}" for i in range(1, 14)]
    path.write_text("name Many\n" + "".join(f"param {n} 0.5 0 1 0.01\n" for n in names) +
                    "fr = (" + " + ".join(names) + ") / (13 * pi)\n")
    many = lobescope.Model.from_file(str(path))
    with pytest.raises(ValueError, match=re.escape(
            f"model_name ({path}): 13 free parameters; fit takes at most 12 "
            "(hold the others with fix=)")):
        lobescope.fit(lobescope.Model("lambert"), many)


def test_a_fit_turns_a_model_target_with_the_light():
    # Swapping the roughnesses is a quarter turn: the same fit with the light at 90.
    at180 = lobescope.fit(lobescope.Model("ggx", alpha_u=0.1, alpha_v=0.3), "ggx",
                          fix={"Kd": 0.6})
    at90 = lobescope.fit(lobescope.Model("ggx", alpha_u=0.3, alpha_v=0.1), "ggx",
                         fix={"Kd": 0.6}, azimuth=90)
    assert at90.params["alpha_u"] == pytest.approx(at180.params["alpha_u"], rel=1e-4)
    assert at90.errors["cos"]["rms"] == pytest.approx(at180.errors["cos"]["rms"], rel=1e-4)
    with pytest.raises(ValueError, match="azimuth"):
        lobescope.fit(lobescope.Model("ggx"), "ggx", azimuth=float("nan"))


@pytest.fixture(scope="module")
def two_colour_file(tmp_path_factory):
    """Red from one Cook-Torrance, green and blue from another of the same m."""
    folder = tmp_path_factory.mktemp("rgb")
    blocks = []
    for name, kd, fo in (("red", 0.3, 0.02), ("rest", 0.1, 0.3)):
        path = folder / f"{name}.binary"
        run_cli("tabulate", "--model", "cook-torrance", "--param", f"Kd={kd}", "--param",
                f"Fo={fo}", "--param", "m=0.2", "-o", str(path))
        blocks.append(path.read_bytes())
    size = (len(blocks[0]) - 12) // 3
    path = folder / "two.binary"
    path.write_bytes(blocks[0][:12 + size] + blocks[1][12 + size:])
    return str(path)


def test_a_joint_fit_of_rgb_shares_the_shape_and_frees_each_channels_reflectances(two_colour_file):
    result = lobescope.fit(lobescope.load_merl(two_colour_file), "cook-torrance", channel="rgb")
    for name, want in {"Kd": (0.3, 0.1, 0.1), "Fo": (0.02, 0.3, 0.3), "m": (0.2,) * 3}.items():
        assert result.params_rgb[name] == pytest.approx(want, abs=1e-3), name
    assert result.params["Kd"] == pytest.approx(0.2126 * 0.3 + 0.7874 * 0.1, abs=1e-3)
    assert set(result.errors) == {"cos", "log", "r", "g", "b"}
    assert result.bins == sum(result.errors[c]["bins"] for c in "rgb")
    # The companion's joint fit gives the same values.
    printed = run_cli("fit", "--merl", two_colour_file, "--channel", "rgb", "--fit-model",
                      "cook-torrance", "--json", "-").decode()
    companion = json.loads(printed)["results"][0]["params_rgb"]
    assert {name: list(np.float32(v)) for name, v in companion.items()} == {
        name: list(np.float32(v)) for name, v in result.params_rgb.items()}
    # One channel of a measured target; no joint fit of a model; no other word.
    green = lobescope.fit(lobescope.load_merl(two_colour_file), "cook-torrance", channel="g")
    assert green.params["Fo"] == pytest.approx(0.3, abs=1e-3) and green.params_rgb == {}
    with pytest.raises(ValueError, match=re.escape("channel 'rgb': needs a measured target")):
        lobescope.fit(lobescope.Model("lambert"), "lambert", channel="rgb")
    with pytest.raises(ValueError, match=re.escape("channel 'rgbw': expected one of lum|r|g|b|rgb")):
        lobescope.fit(lobescope.load_merl(two_colour_file), "lambert", channel="rgbw")
