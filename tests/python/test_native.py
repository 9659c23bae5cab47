"""The module as Python code expects a module to behave: a version, pickling, plain floats for
parameters, refused directions, a measured table as an array, tabulating, and typed stubs."""

import multiprocessing
import os
import pickle
import re
import shutil
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import lobescope
from conftest import MODELS, SOURCE, run_cli

RNG = np.random.default_rng(7)


def unit_rows(n):
    """n float32 unit directions above the surface."""
    v = RNG.normal(size=(n, 3))
    v[:, 2] = np.abs(v[:, 2]) + 0.05
    return (v / np.linalg.norm(v, axis=1, keepdims=True)).astype(np.float32)


WI, WO = unit_rows(2000), unit_rows(2000)


def test_the_version_is_the_projects():
    cmake = (SOURCE / "CMakeLists.txt").read_text()
    version = re.search(r"project\(lobescope VERSION (\S+)", cmake).group(1)
    assert lobescope.__version__ == version
    assert run_cli("--version").decode().split()[-1] == version


@pytest.mark.parametrize("name, given, want", [
    ("ggx", {"alpha": 0.05, "Kd": 0.3}, {"alpha_u": 0.05, "alpha_v": 0.05, "Kd": 0.3}),
    ("cook-torrance", {"m": 0.1, "Fo": 0.7}, {"m": 0.1, "Fo": 0.7}),
])
def test_parameters_are_the_shortest_decimal_of_their_float32(name, given, want):
    model = lobescope.Model(name, **given)
    for key, value in want.items():
        got = model.params[key]
        assert type(got) is float and repr(got) == repr(value), key
    # The short float reads back as the very float32 the model holds.
    assert model.with_params(**model.params).params == model.params
    starts = {p["name"]: p["start"] for p in model.parameters}
    assert all(repr(v) == repr(float(repr(np.float32(v)))) for v in starts.values())


# ---- pickling ----

@pytest.fixture
def file_model(tmp_path):
    """A model file copied to a place the test may remove, with a parameter changed."""
    path = tmp_path / "ct.lbm"
    shutil.copy(MODELS / "cook-torrance.lbm", path)
    return path, lobescope.Model.from_file(path, m=0.3, Kd=0.2)


def test_a_pickled_model_gives_the_same_fr_bit_for_bit(file_model, merl_file):
    path, from_file = file_model
    models = [lobescope.Model("ggx", alpha=0.17, F0=0.3), from_file,
              lobescope.load_merl(merl_file, channel="g", lookup="nearest"),
              lobescope.Model("lambert").with_params(Kd=0.25)]
    copies = pickle.loads(pickle.dumps(models))
    path.unlink()  # a file model is made again from its text, not from the file
    for model, copy in zip(models, copies):
        assert (copy.name, copy.params, copy.parameter_line) == (
            model.name, model.params, model.parameter_line)
        assert model.fr(WI, WO).tobytes() == copy.fr(WI, WO).tobytes(), model.name


def test_a_measured_model_whose_file_went_fails_as_the_reader_does(tmp_path, merl_file):
    moved = tmp_path / "m.binary"
    shutil.copy(merl_file, moved)
    data = pickle.dumps(lobescope.load_merl(moved))
    moved.unlink()
    with pytest.raises(FileNotFoundError, match="m.binary"):
        pickle.loads(data)
    moved.write_bytes(b"not a table")
    with pytest.raises(ValueError, match="m.binary"):
        pickle.loads(data)


def test_a_state_round_trips_with_its_models(merl_file):
    state = lobescope.State(model=lobescope.Model("ggx", alpha=0.3), incident=40, azimuth=15,
                            compare=lobescope.load_merl(merl_file), view="3d", log=True)
    copy = pickle.loads(pickle.dumps(state))
    assert repr(copy) == repr(state)
    assert copy.options.keys() == state.options.keys()
    for plot in ("cut", "cylinder"):
        want, got = lobescope.samples(state, plot), lobescope.samples(copy, plot)
        for key in want:
            np.testing.assert_array_equal(got[key], want[key], err_msg=f"{plot} {key}")


def evaluate_in_worker(model, state):
    return model.fr(WI[:50], WO[:50]).tobytes(), lobescope.samples(state, "cut")["value"]


def test_models_and_states_pass_to_spawned_processes(file_model):
    model = file_model[1]
    state = lobescope.State(model="phong", incident=30)
    with multiprocessing.get_context("spawn").Pool(1) as pool:
        fr, values = pool.apply(evaluate_in_worker, (model, state))
    assert fr == model.fr(WI[:50], WO[:50]).tobytes()
    np.testing.assert_array_equal(values, lobescope.samples(state, "cut")["value"])


# ---- directions that are not unit ----

UP = [0, 0, 1]
BAD_DIRECTIONS = [
    # (direction, its length as the message gives it)
    ([0, 0, 1.1], "1.1:"),
    ([0, 0, 0], "0:"),
    ([0.6, 0, 0.81], "1.00801"),
    ([0, 0, 1 + 6e-6], "1.000006:"),  # its square misses 1 by 1.2e-5
    ([np.nan, 0, 1], "nan:"),
    ([0, 0, np.inf], "inf:"),
]


@pytest.mark.parametrize("direction, length", BAD_DIRECTIONS)
def test_a_direction_that_is_not_unit_is_refused_with_its_index_and_length(direction, length):
    model = lobescope.Model("lambert")
    rows = np.array([UP, UP, UP, direction, UP], dtype=np.float64).reshape(5, 1, 3)
    with pytest.raises(ValueError, match=rf"^wo\[3, 0\] has length {re.escape(length)}"):
        model.fr(UP, rows)
    with pytest.raises(ValueError, match=r"^wi\[3, 0\] has length"):
        model.fr(rows.astype(np.float32), UP)
    with pytest.raises(ValueError, match=rf"^wi\[3, 0\] = .* has length {re.escape(length)}"):
        model.sample(rows, [0.3, 0.6])
    with pytest.raises(ValueError, match=r"^wo\[3, 0\] = .* has length"):
        model.pdf(UP, rows)


def test_directions_within_the_tolerance_and_normalized_ones_are_evaluated():
    model = lobescope.Model("ggx", alpha=0.3)
    near = np.array([[0, 0, 1 + 4e-6], [0.6, 0, 0.8]])  # squared lengths within 1e-5 of 1
    assert np.isfinite(model.fr(near, near[::-1])).all()
    scaled = WO[:100].astype(np.float64) * RNG.uniform(0.1, 10, size=(100, 1))
    want = model.fr(WI[:100], WO[:100])
    np.testing.assert_allclose(model.fr(WI[:100], scaled, normalize=True), want, rtol=1e-5)
    np.testing.assert_allclose(model.pdf(WI[:100], scaled, normalize=True),
                               model.pdf(WI[:100], WO[:100]), rtol=1e-5)
    u = RNG.uniform(size=(100, 2))
    np.testing.assert_allclose(model.sample(2 * WI[:100], u, normalize=True)[0],
                               model.sample(WI[:100], u)[0], atol=1e-6)
    for zero in ([0, 0, 0], [np.nan, 0, 1]):  # nothing to scale
        with pytest.raises(ValueError, match="^wo is zero or not finite"):
            model.fr(UP, zero, normalize=True)
        with pytest.raises(ValueError, match=r"wo = .*: expected a finite direction"):
            model.pdf(UP, zero, normalize=True)


# ---- the measured table and tabulating ----

def test_the_table_is_a_read_only_view_of_the_file(merl_file):
    model = lobescope.load_merl(merl_file)
    table = model.table
    assert table.shape == (90, 90, 180, 3) and table.dtype == np.float32
    assert not table.flags.writeable and not table.flags.owndata
    assert model.table.__array_interface__["data"][0] == table.__array_interface__["data"][0]
    with pytest.raises(ValueError):
        table[0, 0, 0, 0] = 1
    # Read back independently: the stored numbers times each channel's scale.
    stored = np.fromfile(merl_file, dtype="<f8", offset=12).reshape(3, 90, 90, 180)
    scale = np.array([1 / 1500, 1.15 / 1500, 1.66 / 1500])
    want = np.where(stored < 0, -1, stored * scale[:, None, None, None]).astype(np.float32)
    np.testing.assert_array_equal(table, np.moveaxis(want, 0, -1))
    del model
    assert table[0, 0, 0, 0] == want[0, 0, 0, 0]  # the view keeps the table alive
    assert lobescope.Model("ggx").table is None


def test_tabulate_writes_the_file_the_companion_writes(tmp_path):
    ours, theirs = tmp_path / "ours.binary", tmp_path / "theirs.binary"
    lobescope.tabulate(lobescope.Model("ggx", alpha=0.2, Kd=0.3), ours)
    run_cli("tabulate", "--model", "ggx", "--param", "alpha=0.2", "--param", "Kd=0.3",
            "-o", str(theirs))
    assert ours.read_bytes() == theirs.read_bytes()
    averaged, cli_averaged = tmp_path / "avg.binary", tmp_path / "cli-avg.binary"
    anisotropic = lobescope.Model("ggx", alpha_u=0.1, alpha_v=0.3)
    lobescope.tabulate(anisotropic, str(averaged), average_azimuth=True)
    run_cli("tabulate", "--model", "ggx", "--param", "alpha_u=0.1", "--param", "alpha_v=0.3",
            "--average-azimuth", "-o", str(cli_averaged))
    assert averaged.read_bytes() == cli_averaged.read_bytes()


def test_tabulate_refuses_and_leaves_the_target_as_it_was(tmp_path):
    target = tmp_path / "t.binary"
    target.write_bytes(b"old")
    with pytest.raises(ValueError, match="alpha_u != alpha_v is anisotropic.*average_azimuth"):
        lobescope.tabulate(lobescope.Model("ggx", alpha_u=0.1, alpha_v=0.3), target)
    with pytest.raises(IsADirectoryError):
        lobescope.tabulate(lobescope.Model("ggx"), tmp_path)
    with pytest.raises(FileNotFoundError, match="missing"):
        lobescope.tabulate(lobescope.Model("ggx"), tmp_path / "missing" / "t.binary")
    assert target.read_bytes() == b"old"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["t.binary"]


def test_the_sample_script_writes_each_channel_of_its_model(tmp_path):
    output = tmp_path / "tinted.binary"
    # The script is bash, which is not built with the sanitizers: their runtime, preloaded into
    # the interpreter when the module is, stays out of it (the companion it runs has its own).
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    subprocess.run([str(SOURCE / "scripts" / "sample-measured"), str(output)], check=True,
                   capture_output=True, env=env)
    tinted = lobescope.load_merl(output).table
    for c, kd, f0 in ((0, 0.45, 0.9), (1, 0.25, 0.6), (2, 0.12, 0.3)):
        alone = tmp_path / f"{c}.binary"
        lobescope.tabulate(lobescope.Model("ggx", alpha=0.15, Kd=kd, F0=f0), alone)
        np.testing.assert_array_equal(tinted[..., c], lobescope.load_merl(alone).table[..., c])
    assert sorted(p.name for p in tmp_path.iterdir()) == ["0.binary", "1.binary", "2.binary",
                                                          "tinted.binary"]


# ---- typed stubs ----

TYPED_EXAMPLE = '''
import numpy as np
import numpy.typing as npt
import lobescope

model: lobescope.Model = lobescope.Model("ggx", alpha=0.2)
wi: npt.NDArray[np.float32] = np.array([[0, 0, 1]], dtype=np.float32)
values: npt.NDArray[np.float32] = model.fr(wi, wi, normalize=True)
params: dict[str, float] = model.params
table = lobescope.load_merl("x.binary").table
if table is not None:
    first: npt.NDArray[np.float32] = table
state = lobescope.State(model=model, incident=30)
cut = lobescope.samples(state, "cut")
wo, weight, pdf = model.sample(wi, np.zeros((1, 2)))
version: str = lobescope.__version__
lobescope.tabulate(model, "out.binary", average_azimuth=False)
'''

WRONG_EXAMPLE = '''
import lobescope
lobescope.tabulate("ggx", 3)
'''


def mypy(tmp_path, text):
    script = tmp_path / "example.py"
    script.write_text(text)
    env = dict(os.environ, MYPYPATH=os.environ.get("PYTHONPATH", ""))
    return subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental",
                           "--cache-dir", str(tmp_path / "cache"), str(script)],
                          capture_output=True, text=True, env=env, cwd=tmp_path, check=False)


def test_the_stubs_type_a_script_that_uses_the_module(tmp_path):
    pytest.importorskip("mypy")
    done = mypy(tmp_path, TYPED_EXAMPLE)
    assert done.returncode == 0, done.stdout + done.stderr
    wrong = mypy(tmp_path, WRONG_EXAMPLE)
    assert wrong.returncode == 1 and 'incompatible type "str"' in wrong.stdout, wrong.stdout


def test_the_stubs_state_what_the_module_has(tmp_path):
    # stubtest imports the package and holds every name, signature and kind of it and of its
    # submodules against the stubs; the plots' matplotlib has no stubs of its own.
    pytest.importorskip("mypy.stubtest")
    config = tmp_path / "mypy.ini"
    config.write_text("[mypy]\nignore_missing_imports = True\nfollow_imports = silent\n")
    env = dict(os.environ, MYPYPATH=os.environ.get("PYTHONPATH", ""))
    done = subprocess.run([sys.executable, "-m", "mypy.stubtest", "--mypy-config-file",
                           str(config), "--allowlist",
                           str(Path(__file__).with_name("stubtest-allowlist.txt")), "lobescope"],
                          capture_output=True, text=True, env=env, cwd=tmp_path, check=False)
    assert done.returncode == 0, done.stdout + done.stderr


def test_the_stubs_name_the_arguments_the_module_takes():
    # stubtest cannot read a compiled function's signature: pybind11 states it in the first
    # line of each docstring, "fr(self: ..., wi: handle, wo: handle, *, normalize: bool = ...)".
    import ast
    from lobescope import _lobescope as core
    stub = ast.parse(Path(core.__file__).with_name("_lobescope.pyi").read_text())

    def stated(node):
        a = node.args
        return [x.arg for x in a.posonlyargs + a.args + a.kwonlyargs] + (
            ["**"] if a.kwarg else [])  # keywords by any name

    def runtime(f):
        inside = re.match(r"\w+\((.*)\) ->", f.__doc__.splitlines()[0]).group(1)
        parts = [p.strip() for p in re.split(r",(?![^\[]*\])", inside)]
        return ["**" if p.startswith("**") else re.match(r"\w+", p).group(0)
                for p in parts if p not in ("", "*")]

    checked = set()
    for node in stub.body:
        members = [(getattr(core, node.name), m) for m in node.body] \
            if isinstance(node, ast.ClassDef) else [(core, node)]
        for owner, f in members:
            if not isinstance(f, ast.FunctionDef) or f.name.startswith("__"):
                continue
            target = getattr(owner, f.name)
            if isinstance(target, property):
                continue
            names = runtime(target)
            if names and names[0] == "self" and stated(f)[0] != "self":
                names = names[1:]
            assert stated(f) == names, f.name
            checked.add(f.name)
    assert {"fr", "sample", "pdf", "albedo", "tabulate", "fit", "load_merl"} <= checked
