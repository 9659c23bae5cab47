"""python3 -m lobescope.plot: the files it writes, and its usage errors and failures against the
companion program's messages and statuses."""

import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

SOURCE = Path(os.environ.get("LOBESCOPE_SOURCE_DIR", Path(__file__).resolve().parents[2]))
MODELS = SOURCE / "models"


def plot_cli(*args, cwd=None):
    return subprocess.run([sys.executable, "-m", "lobescope.plot", *args], capture_output=True,
                          text=True, check=False, cwd=cwd)


def companion(*args):
    return subprocess.run([os.environ["LOBESCOPE_CLI"], *args], capture_output=True, text=True,
                          check=False)


def one_line(stderr, program):
    assert stderr.endswith("\n") and stderr.count("\n") == 1, stderr
    assert stderr.startswith(program + ": "), stderr
    return stderr[len(program) + 2:-1]


@pytest.mark.parametrize("args, magic", [
    (["cut", "--model", "ggx", "--param", "alpha=0.2", "--compare-model", "cook-torrance"],
     b"%PDF-"),
    (["cylinder", "--cone", "45", "--log", "--weight", "cos-out"], b"<svg"),
    (["disk", "--cells", "40", "--scale", "auto"], b"\x89PNG"),
    (["views", "--cells", "40", "--compare-model", "lambert"], b"%PDF-"),
    (["albedo", "--model", "lambert"], b"<svg"),
    (["lobe", "--incident", "60"], b"\x89PNG"),
    (["sampler", "--model", "ggx", "--incident", "70", "--azimuth", "40", "--samples", "20000"],
     b"\x89PNG"),
    (["sampler", "--model-file", str(MODELS / "retro.lbm"), "--samples", "5000", "--seed", "9"],
     b"<svg"),
    (["cut", "--model-file", str(MODELS / "ggx.lbm"), "--param", "alpha=0.1",
      "--compare-model-file", str(MODELS / "retro.lbm")], b"%PDF-"),
    (["halfdiff", "--model", "ggx", "--compare-model", "lambert", "--theta-d", "30"], b"%PDF-"),
    (["slice", "--cells", "20", "--colormap", "viridis", "--log"], b"<svg"),
    (["polar", "--incident", "60", "--compare-model", "cook-torrance"], b"\x89PNG"),
    (["sphere", "--cells", "32", "--exposure", "-1", "--compare-model", "ggx"], b"%PDF-"),
    (["sphere", "--model-file", str(MODELS / "retro.lbm"), "--cells", "16"], b"<svg"),
])
def test_subcommands_write_their_figure(args, magic, tmp_path):
    out = tmp_path / {b"%PDF-": "f.pdf", b"<svg": "f.svg", b"\x89PNG": "f.png"}[magic]
    done = plot_cli(*args, "-o", str(out))
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    assert magic in out.read_bytes()[:400]
    assert os.listdir(tmp_path) == [out.name]


@pytest.mark.parametrize("args, points", [
    (["cut"], 3.5 * 72),
    (["views", "--cells", "20"], 7 * 72),
    (["cut", "--width", "page"], 7 * 72),
    (["albedo", "--width", "4.25"], 4.25 * 72),
])
def test_width_sets_the_pdf_page(args, points, tmp_path):
    out = tmp_path / "f.pdf"
    done = plot_cli(*args, "-o", str(out))
    assert done.returncode == 0, done.stderr
    box = re.search(rb"/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)", out.read_bytes())
    assert float(box.group(1)) == pytest.approx(points, abs=0.5)


def test_format_overrides_the_extension(tmp_path):
    out = tmp_path / "figure.out"
    done = plot_cli("cut", "--format", "svg", "-o", str(out))
    assert done.returncode == 0, done.stderr
    assert b"<svg" in out.read_bytes()[:400]


# Options the figures share with the companion: the same message, the same status.
@pytest.mark.parametrize("args", [
    ["--incident", "100"],
    ["--incident", "1e"],
    ["--model", "nope"],
    ["--param", "n=-1"],
    ["--param", "n"],
    ["--param", "Kd=0.5", "--param", "Kd=0.4"],
    ["--model", "lambert", "--param", "n=3"],
    ["--compare-param", "n=3"],
    ["--compare-model", "phong", "--compare-param", "n=-3"],
    ["--compare-model", "nope"],
    ["--compare-channel", "r"],
    ["--channel", "r"],
    ["--weight", "up"],
    ["--scale", "0"],
    ["--cut", "95"],
])
def test_bad_options_fail_as_the_companions(args, tmp_path):
    out = tmp_path / "f.pdf"
    out.write_bytes(b"kept")
    ours = plot_cli("cut", *args, "-o", str(out))
    theirs = companion("samples", "--plot", "cut", *args)
    assert (ours.returncode, theirs.returncode) == (2, 2)
    assert one_line(ours.stderr, "lobescope.plot") == one_line(theirs.stderr, "lobescope-cli")
    assert out.read_bytes() == b"kept"
    assert os.listdir(tmp_path) == ["f.pdf"]


# The sampler's draws and its light, refused as lobescope-cli sampler refuses them.
@pytest.mark.parametrize("args", [
    ["--samples", "999"],
    ["--samples", "100000001"],
    ["--samples", "1e6"],
    ["--seed", "-1"],
    ["--seed", "+3"],
    ["--seed", "9223372036854775808"],
    ["--azimuth", "east"],
])
def test_bad_sampler_options_fail_as_the_companions(args, tmp_path):
    ours = plot_cli("sampler", "--model", "ggx", *args, "-o", str(tmp_path / "f.png"))
    theirs = companion("sampler", "--model", "ggx", *args)
    assert (ours.returncode, theirs.returncode) == (2, 2), (ours.stderr, theirs.stderr)
    assert one_line(ours.stderr, "lobescope.plot") == one_line(theirs.stderr, "lobescope-cli")
    assert os.listdir(tmp_path) == []


def test_the_sampler_figure_is_the_check_of_the_light_given(tmp_path, monkeypatch):
    # The options reach the check as numbers: the title names the light and the check's verdict.
    from lobescope import _plot_cli, plot
    drawn = {}
    real = plot.sampler

    def spy(material, incident, azimuth, **kw):
        fig = real(material, incident, azimuth, **kw)
        drawn.update(incident=incident, azimuth=azimuth, title=fig._suptitle.get_text(), **kw)
        return fig

    monkeypatch.setattr(plot, "sampler", spy)
    out = tmp_path / "f.png"
    status = _plot_cli.run(["sampler", "--model", "phong", "--incident", "45.5", "--azimuth",
                            "90", "--samples", "3000", "--seed", "4", "-o", str(out)])
    assert status == 0
    assert (drawn["incident"], drawn["azimuth"], drawn["samples"], drawn["seed"]) == \
        (45.5, 90.0, 3000, 4)
    assert "theta_i 45.5, azimuth 90" in drawn["title"]
    assert out.read_bytes()[:4] == b"\x89PNG"


@pytest.mark.parametrize("option, content", [
    ("--merl", b"\x5a\x00\x00\x00"),
    ("--model-file", b"this is not a model\n"),
    ("--compare-merl", b""),
    ("--compare-model-file", b"name = x\nfr = 1 +\n"),
])
def test_a_file_that_cannot_be_read_is_a_failure(option, content, tmp_path):
    bad = tmp_path / "bad.input"
    bad.write_bytes(content)
    out = tmp_path / "f.pdf"
    ours = plot_cli("cut", option, str(bad), "-o", str(out))
    theirs = companion("samples", "--plot", "cut", option, str(bad))
    assert (ours.returncode, theirs.returncode) == (1, 1)
    assert one_line(ours.stderr, "lobescope.plot") == one_line(theirs.stderr, "lobescope-cli")
    assert sorted(os.listdir(tmp_path)) == ["bad.input"]


@pytest.mark.parametrize("args, message", [
    (["cut", "-o", "f.gif"],
     "--output 'f.gif': the extension chooses the format; expected one of "
     ".pdf|.svg|.png|.eps|.ps"),
    (["cut", "--step", "0", "-o", "f.pdf"], "--step '0': expected degrees in [0.01, 90]"),
    (["disk", "--cells", "0", "-o", "f.pdf"], "--cells '0': expected [1, 1000]"),
    (["cut", "--dpi", "5", "-o", "f.png"], "--dpi '5': expected [10, 2400]"),
    (["cut", "--format", "gif", "-o", "f.pdf"],
     "--format 'gif': expected one of pdf|svg|png|eps|ps"),
    (["cut", "--width", "half", "-o", "f.pdf"],
     "--width 'half': expected column, page, screen or inches in [1, 20]"),
    (["views", "--width", "0.5", "-o", "f.pdf"],
     "--width '0.5': expected column, page, screen or inches in [1, 20]"),
    (["lobe", "--compare-model", "phong", "-o", "f.pdf"],
     "unrecognized arguments: --compare-model phong (see lobescope.plot lobe --help)"),
    (["cut", "--inc", "40", "-o", "f.pdf"],
     "unrecognized arguments: --inc 40 (see lobescope.plot cut --help)"),
    (["cut"], "the following arguments are required: -o/--output "
              "(see lobescope.plot cut --help)"),
    ([], "no subcommand given; expected one of cut|cylinder|disk|albedo|lobe|views|sampler|"
         "halfdiff|slice|polar|sphere (see lobescope.plot --help)"),
    (["sampler", "--cells", "40", "-o", "f.pdf"],
     "unrecognized arguments: --cells 40 (see lobescope.plot sampler --help)"),
    # Digits to str.isdigit, but not the ASCII digits of a number.
    (["disk", "--cells", "\u00b2", "-o", "f.pdf"], "--cells '\u00b2': expected [1, 1000]"),
    (["cut", "--dpi", "\u0661\u0660\u0660", "-o", "f.png"],
     "--dpi '\u0661\u0660\u0660': expected [10, 2400]"),
    (["sphere", "--cells", "9" * 5000, "-o", "f.pdf"],
     f"--cells '{'9' * 5000}': expected [1, 2048]"),
])
def test_usage_errors_are_one_line_and_status_2(args, message, tmp_path):
    done = plot_cli(*args, cwd=tmp_path)
    assert done.returncode == 2
    assert one_line(done.stderr, "lobescope.plot") == message
    assert os.listdir(tmp_path) == []


def test_an_output_that_cannot_be_written_is_a_failure(tmp_path):
    done = plot_cli("cut", "-o", str(tmp_path / "missing" / "f.pdf"))
    assert done.returncode == 1
    assert "--output" in one_line(done.stderr, "lobescope.plot")


def test_help_lists_each_subcommand():
    done = plot_cli("--help")
    assert done.returncode == 0
    for name in ("cut", "cylinder", "disk", "albedo", "lobe", "views", "sampler", "halfdiff",
                 "slice", "polar", "sphere"):
        assert f"    {name} " in done.stdout, name
