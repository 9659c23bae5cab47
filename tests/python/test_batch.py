"""lobescope.batch: a database's fits on Dask distributed beside the same fits one after another
in this process, a worker killed in the middle, a resumed CSV, files that cannot be read, and a
scheduler and workers started as processes of their own. Everything listens on 127.0.0.1."""

import csv
import json
import math
import os
import re
import signal
import subprocess
import sys
import threading
import time

import distributed
import numpy as np
import pytest

import lobescope
from conftest import write_merl
from lobescope import batch

MODELS = ["lambert", "cook-torrance"]
WAIT = 120  # seconds: the bound on every wait for a cluster or a batch


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    """Four smooth measured tables, each with a lobe of its own width and height."""
    folder = tmp_path_factory.mktemp("database")
    ih, idd, _ = np.meshgrid(np.arange(90), np.arange(90), np.arange(180), indexing="ij")
    paths = []
    for k in range(4):
        base = 0.05 + 2.0 * (k + 1) * np.exp(-ih / (4.0 + 2 * k)) + 0.001 * idd
        path = folder / f"material{k}.binary"
        write_merl(path, np.stack([base, 0.8 * base, (1.1 + 0.1 * k) * base]))
        paths.append(str(path))
    return paths


@pytest.fixture(scope="module")
def sequential(files):
    """{(file, model): FitResult} of lobescope.fit called one fit at a time."""
    return {(f, m): lobescope.fit(lobescope.load_merl(f, "lum"), m) for f in files for m in MODELS}


def empty(v):
    return v is None or (isinstance(v, float) and math.isnan(v))


def same(a, b):
    """Equal to the last bit (a whole number as int or float alike), or both empty cells."""
    if empty(a) or empty(b):
        return empty(a) and empty(b)
    return a == b


def expected_row(result):
    row = dict(result.params)
    for metric in ("cos", "log"):
        row[f"{metric}_rms"] = result.errors[metric]["rms"]
        row[f"{metric}_relative"] = result.errors[metric]["relative"]
    row.update(iterations=result.iterations, status="ok", message="")
    return row


def check_table(rows, files, sequential):
    """rows (dicts) hold exactly the sequential fits of files x MODELS, every column but time."""
    assert sorted((r["file"], r["model"]) for r in rows) == sorted(
        (f, m) for f in files for m in MODELS)
    params = {p for r in sequential.values() for p in r.params}
    for r in rows:
        assert r["channel"] == "lum"
        want = expected_row(sequential[(r["file"], r["model"])])
        for column, value in want.items():
            assert same(r[column], value), (r["file"], r["model"], column, r[column], value)
        for p in params - set(want):
            assert same(r[p], None), (r["model"], p, r[p])
        assert r["time"] > 0


def frame_rows(frame):
    return [{c: (v.item() if hasattr(v, "item") else v) for c, v in row.items()}
            for row in frame.to_dict("records")]


def read_out(path):
    """The CSV's rows through Python's csv module, numbers parsed as the text says."""
    def value(text):
        if text == "":
            return None
        try:
            return int(text)
        except ValueError:
            try:
                return float(text)
            except ValueError:
                return text

    with open(path, newline="") as f:
        reader = csv.DictReader(f)
        return [{c: (t if c in ("file", "model", "channel", "status", "message") else value(t))
                 for c, t in r.items()} for r in reader]


@pytest.fixture(scope="module")
def client():
    with batch.local_cluster(2) as cluster, distributed.Client(cluster) as c:
        yield c


def test_cluster_of_the_batch_gives_the_sequential_fits_to_the_last_bit(files, sequential,
                                                                         tmp_path):
    out = tmp_path / "fits.csv"
    frame = batch.fit(files, MODELS, workers=2, out=out)
    # In the order of files, then models; a column per parameter of either model.
    assert [(r["file"], r["model"]) for r in frame_rows(frame)] == [
        (f, m) for f in files for m in MODELS]
    assert list(frame.columns) == ["file", "model", "channel", "Kd", "Fo", "m", "cos_rms",
                                   "cos_relative", "log_rms", "log_relative", "iterations",
                                   "time", "status", "message"]
    check_table(frame_rows(frame), files, sequential)
    check_table(read_out(out), files, sequential)
    assert frame.attrs["fits_run"] == 8


def test_workers_of_the_local_cluster_fit_on_a_core_each(client):
    cores = {client.submit(batch._pinned_core, workers=[w], pure=False).result(WAIT)
             for w in client.scheduler_info()["workers"]}
    assert len(cores) == 2 and cores <= set(os.sched_getaffinity(0))


def test_every_channel_is_a_fit_of_its_own(files, client):
    frame = batch.fit(files[:1], ["lambert"], channels="all", client=client)
    assert list(frame["channel"]) == ["lum", "r", "g", "b"]
    for channel, kd in zip(frame["channel"], frame["Kd"]):
        alone = lobescope.fit(lobescope.load_merl(files[0], channel), "lambert")
        assert kd == alone.params["Kd"], channel
    # Each channel's table differs from the others here: four fits, not one repeated.
    assert len(set(frame["Kd"])) == 4


def test_longest_fits_run_first(files, client):
    # Two workers, four fits of three free parameters and four of one: with the longest first,
    # no fit of one parameter starts before every fit of three has.
    with distributed.get_task_stream(client) as stream:
        batch.fit(files, ["lambert", "cook-torrance"], client=client)
    starts = {}
    for record in stream.data:
        model = record["key"].split(" ")[1]
        start = min(s["start"] for s in record["startstops"] if s["action"] == "compute")
        starts.setdefault(model, []).append(start)
    assert len(starts["cook-torrance"]) == len(starts["lambert"]) == 4
    assert max(starts["cook-torrance"]) <= min(starts["lambert"])


def test_worker_killed_in_the_middle_leaves_a_complete_table(files, sequential, tmp_path):
    out = tmp_path / "fits.csv"
    with batch.local_cluster(2) as cluster, distributed.Client(cluster) as c:
        pids = c.run(os.getpid)
        outcome = {}

        def run():
            try:
                outcome["frame"] = batch.fit(files, MODELS, client=c, out=out)
            except BaseException as e:  # noqa: BLE001 (reported by the test's thread)
                outcome["error"] = e

        runner = threading.Thread(target=run, daemon=True)
        runner.start()
        # Wait for a worker to be in the middle of a fit of Cook-Torrance (seconds long).
        deadline, victim = time.monotonic() + WAIT, None
        while victim is None and time.monotonic() < deadline:
            for worker, keys in c.processing().items():
                if any(" cook-torrance " in k for k in keys) and worker in pids:
                    victim = worker
            time.sleep(0.05)
        assert victim is not None, "no fit started"
        os.kill(pids[victim], signal.SIGKILL)
        runner.join(WAIT)
        assert not runner.is_alive(), "the batch did not finish"
    assert "error" not in outcome, outcome.get("error")
    check_table(frame_rows(outcome["frame"]), files, sequential)
    check_table(read_out(out), files, sequential)


def test_rerun_fits_only_what_the_table_lacks(files, sequential, client, tmp_path):
    out = tmp_path / "fits.csv"
    first = batch.fit(files, MODELS, client=client, out=out)
    assert first.attrs["fits_run"] == 8
    with distributed.get_task_stream(client) as stream:
        again = batch.fit(files, MODELS, client=client, out=out)
    assert len(stream.data) == 0 and again.attrs["fits_run"] == 0
    assert again.attrs["fits_skipped"] == 8
    check_table(frame_rows(again), files, sequential)

    # Three rows lost, and a row cut short as a write stopped midway would leave it: the two
    # models' fits of those files run again, and nothing else.
    lines = out.read_text().splitlines(keepends=True)
    kept = lines[:-3]
    out.write_text("".join(kept) + lines[-3][:25])
    lost = {tuple(line.split(",")[:2]) for line in lines[-3:]}
    with distributed.get_task_stream(client) as stream:
        resumed = batch.fit(files, MODELS, client=client, out=out)
    assert resumed.attrs["fits_run"] == len(stream.data) == 3
    assert {tuple(r["key"].split(" ")[2:0:-1]) for r in stream.data} == lost
    check_table(frame_rows(resumed), files, sequential)
    check_table(read_out(out), files, sequential)


def test_unreadable_files_are_rows_with_the_readers_message(files, sequential, client, tmp_path):
    corrupt = tmp_path / "corrupt.binary"
    corrupt.write_bytes(b"\x5a\x00\x00\x00" * 3 + b"\x00" * 100)  # 90 x 90 x 90 bins, no values
    missing = str(tmp_path / "missing.binary")
    with pytest.raises(ValueError) as read:
        lobescope.load_merl(str(corrupt))
    with pytest.raises(OSError) as opened:
        lobescope.load_merl(missing)
    out = tmp_path / "fits.csv"
    given = [files[0], str(corrupt), missing, files[1]]
    frame = batch.fit(given, MODELS, client=client, out=out)
    rows = frame_rows(frame)
    assert len(rows) == 8
    messages = {str(corrupt): str(read.value), missing: opened.value.args[1]}
    for r in rows:
        if r["file"] in messages:
            assert (r["status"], r["message"]) == ("error", messages[r["file"]])
            assert same(r["Kd"], None) and same(r["cos_rms"], None)
    check_table([r for r in rows if r["file"] not in messages], files[:2], {
        k: v for k, v in sequential.items() if k[0] in files[:2]})
    assert str(corrupt) in messages[str(corrupt)] and missing in messages[missing]

    # Failed rows are finished for a rerun, unless it retries them.
    assert batch.fit(given, MODELS, client=client, out=out).attrs["fits_run"] == 0
    write_merl(corrupt, np.ones((3, 90, 90, 180)))  # mended
    retried = batch.fit(given, MODELS, client=client, out=out, retry_errors=True)
    assert retried.attrs["fits_run"] == 4
    status = {(r["file"], r["model"]): r["status"] for r in read_out(out)}
    assert len(status) == 8 and len(read_out(out)) == 8
    assert {k: v for k, v in status.items() if v == "error"} == {
        (missing, m): "error" for m in MODELS}


def test_model_files_travel_as_paths_and_start_fix_apply_where_the_parameter_is(files, client):
    lbm = os.path.join(os.environ.get("LOBESCOPE_SOURCE_DIR", "."), "models", "minnaert.lbm")
    model = lobescope.Model.from_file(lbm)
    # Minnaert's k held and Cook-Torrance's Kd: each where its model has it.
    frame = batch.fit(files[:1], ["cook-torrance", lbm], client=client, fix={"k": 1.5, "Kd": 0.25})
    rows = {r["model"]: r for r in frame_rows(frame)}
    assert rows[lbm]["status"] == "ok", rows[lbm]["message"]
    alone = lobescope.fit(lobescope.load_merl(files[0]), model, fix={"k": 1.5})
    for p, v in alone.params.items():
        assert same(rows[lbm][p], v), p
    assert rows[lbm]["k"] == np.float32(1.5) and same(rows[lbm]["Kd"], None)
    assert rows["cook-torrance"]["Kd"] == np.float32(0.25), rows["cook-torrance"]["message"]


@pytest.mark.parametrize("options, error, words", [
    ({"channels": "rgba"}, ValueError, "channels 'rgba': expected one of lum|r|g|b|all|rgb"),
    ({"metric": "l2"}, ValueError, "metric 'l2': expected one of cos|log"),
    ({"models": ["gxx"]}, ValueError, "model 'gxx': expected one of lambert|"),
    ({"models": []}, ValueError, "models: expected one or more"),
    ({"fix": {"alpha": 0.1}}, ValueError, "fix={'alpha': ...}: none of the models has"),
    ({"start": {"Kd": "a"}}, TypeError, "start['Kd']: expected a number"),
    ({"weights": 2}, TypeError, "unexpected keyword argument 'weights'"),
    ({"workers": 0}, ValueError, "workers 0: expected a whole number"),
])
def test_bad_requests_are_refused_before_anything_runs(files, options, error, words):
    request = {"files": files[:1], "models": ["lambert"], **options}
    with pytest.raises(error) as e:
        batch.fit(**request)
    assert words in str(e.value) and "\n" not in str(e.value)


def test_a_joint_colour_fit_is_one_row_with_each_channels_reflectances(files, client):
    frame = batch.fit(files[:1], ["lambert"], channels="rgb", client=client)
    assert list(frame["channel"]) == ["rgb"]
    alone = lobescope.fit(files[0], "lambert", channel="rgb")
    row = frame.iloc[0]
    assert [row["Kd_r"], row["Kd_g"], row["Kd_b"]] == list(alone.params_rgb["Kd"])
    assert row["Kd"] == alone.params["Kd"]
    assert row["r_cos_rms"] == alone.errors["r"]["cos"]["rms"]
    # Lambert's one parameter is a colour one: the joint fit is each channel's fit on its own.
    for channel in "rgb":
        own = lobescope.fit(lobescope.load_merl(files[0], channel), "lambert").params["Kd"]
        assert row[f"Kd_{channel}"] == pytest.approx(own, rel=1e-4), channel


def command(*args, **kwargs):
    return subprocess.run([sys.executable, "-m", "lobescope.batch", *args], capture_output=True,
                          text=True, timeout=WAIT, check=False, **kwargs)


@pytest.mark.parametrize("args, words", [
    ([], "the following arguments are required"),
    (["fit", "a.binary"], "--models or --model-files: expected one or more models"),
    (["fit", "a.binary", "--models", "ggx", "--fix", "alpha"], "'alpha': expected NAME=VALUE"),
    (["fit", "a.binary", "--models", "ggx", "--start", "Kd=x"], "VALUE is not a number"),
    (["fit", "a.binary", "--models", "ggx", "--workers", "-1"], "expected a whole number"),
    (["fit", "a.binary", "--model-files", "a.txt"], "expected a file ending .lbm"),
    (["fit", "a.binary", "--models", "ggx", "--channels", "x"], "invalid choice: 'x'"),
    (["fit", "a.binary", "--models", "ggx", "--retry-errors"], "--retry-errors: needs --out"),
    (["fit", "a.binary", "--models", "ggx", "--fix", "Kd=1", "--fix", "Kd=2"], "given twice"),
])
def test_command_line_usage_errors_are_one_line_with_status_2(args, words):
    done = command(*args)
    assert done.returncode == 2, done.stderr
    assert done.stderr.startswith("lobescope.batch: ") and done.stderr.count("\n") == 1
    assert words in done.stderr


def test_import_lobescope_needs_neither_dask_nor_pandas():
    code = ("import sys, lobescope; lobescope.fit; "
            "print([m for m in ('dask', 'distributed', 'pandas', 'tqdm') if m in sys.modules])")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          timeout=WAIT, check=True)
    assert done.stdout.strip() == "[]"


def stop(processes):
    for p in processes:
        if p.poll() is None:
            p.terminate()
    for p in processes:
        try:
            p.wait(20)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait(20)


def test_scheduler_and_workers_of_their_own_through_the_command_line(files, sequential,
                                                                     tmp_path):
    dask = [sys.executable, "-m", "distributed.cli.dask_scheduler"]
    address_file = tmp_path / "scheduler.json"
    logs = open(tmp_path / "cluster.log", "w")
    # The scheduler ends after a minute without work and the workers without it, should the
    # test stop before it stops them.
    processes = [subprocess.Popen(
        [*dask, "--host", "127.0.0.1", "--port", "0", "--no-dashboard", "--dashboard-address",
         "127.0.0.1:0", "--scheduler-file", str(address_file), "--idle-timeout", "60s"],
        stdout=logs, stderr=logs)]
    try:
        deadline = time.monotonic() + WAIT
        while not address_file.exists() and time.monotonic() < deadline:
            assert processes[0].poll() is None, (tmp_path / "cluster.log").read_text()
            time.sleep(0.1)
        time.sleep(0.2)  # the file written whole
        address = json.loads(address_file.read_text())["address"]
        assert address.startswith("tcp://127.0.0.1:")
        for _ in range(2):
            processes.append(subprocess.Popen(
                [sys.executable, "-m", "distributed.cli.dask_worker", address, "--host",
                 "127.0.0.1", "--nthreads", "1", "--no-dashboard", "--dashboard-address",
                 "127.0.0.1:0", "--death-timeout", "30", "--local-directory", str(tmp_path)],
                stdout=logs, stderr=logs))
        with distributed.Client(address, timeout=WAIT) as c:
            c.wait_for_workers(2, timeout=WAIT)
            hosts = {w.split("://")[1].rsplit(":", 1)[0] for w in c.scheduler_info()["workers"]}
        assert hosts == {"127.0.0.1"}
        out = tmp_path / "fits.csv"
        done = command("fit", *files, "--models", ",".join(MODELS), "--scheduler", address,
                       "--out", str(out))
        assert done.returncode == 0, done.stderr
        assert done.stdout == "" and done.stderr == ""  # not a terminal: no progress bar
        check_table(read_out(out), files, sequential)
        # Without --out, the same table on standard output.
        printed = command("fit", *files, "--models", ",".join(MODELS), "--scheduler", address)
        assert printed.returncode == 0, printed.stderr
        (tmp_path / "printed.csv").write_text(printed.stdout)
        check_table(read_out(tmp_path / "printed.csv"), files, sequential)
    finally:
        stop(processes[1:])
        stop(processes[:1])
        logs.close()


def test_command_line_failures_exit_1(files, tmp_path):
    bad = tmp_path / "bad.binary"
    bad.write_bytes(b"not a table")
    done = command("fit", files[0], str(bad), "--models", "lambert", "--workers", "1")
    assert done.returncode == 1
    assert done.stderr.strip().endswith("1 of 2 fits failed (status error in the table)")
    rows = list(csv.DictReader(done.stdout.splitlines()))
    assert [r["status"] for r in rows] == ["ok", "error"]
    # A scheduler that does not answer (the connection timeout shortened through Dask's
    # configuration).
    env = dict(os.environ, DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT="2s")
    unreachable = command("fit", files[0], "--models", "lambert", "--scheduler",
                          "tcp://127.0.0.1:9", env=env)
    assert unreachable.returncode == 1 and unreachable.stdout == ""
    assert unreachable.stderr.startswith("lobescope.batch: ")
    assert unreachable.stderr.count("\n") == 1


def test_fit_errors_sorts_the_materials_by_their_best_fit(tmp_path):
    import pandas as pd
    from lobescope import plot

    def row(file, model, relative, status="ok"):
        return {"file": file, "model": model, "channel": "lum", "cos_rms": 1.0,
                "cos_relative": relative, "status": status, "message": ""}

    table = pd.DataFrame([
        row("db/steel.binary", "ggx", 0.30), row("db/steel.binary", "models/retro.lbm", 0.02),
        row("db/felt.binary", "ggx", 0.0), row("db/felt.binary", "models/retro.lbm", 0.50),
        row("db/wood.binary", "ggx", 0.08), row("db/wood.binary", "models/retro.lbm", None,
                                                "error"),
        row("db/lost.binary", "ggx", None, "error"),
    ])
    path = tmp_path / "fits.csv"
    table.to_csv(path, index=False)
    for given in (table, path):
        fig = plot.fit_errors(given)
        ax = fig.axes[0]
        assert [t.get_text() for t in ax.get_xticklabels()] == ["felt", "steel", "wood"]
        lines = {line.get_label(): line.get_ydata() for line in ax.get_lines()}
        # Best model first (by the median error); the exact fit on the floor, a decade below
        # the least error.
        assert list(lines) == ["ggx", "retro.lbm"]
        np.testing.assert_array_equal(lines["ggx"], [1e-3, 0.30, 0.08])
        np.testing.assert_array_equal(lines["retro.lbm"], [0.50, 0.02, np.nan])
        assert ax.get_yscale() == "log"
    fig.savefig(tmp_path / "errors.pdf")
    # More models than line styles: each still marks every material with a marker of its own.
    models = ["lambert", "oren-nayar", "phong", "cook-torrance", "ggx", "ward"]
    many = pd.DataFrame([row("db/steel.binary", m, 0.1 * (k + 1)) for k, m in enumerate(models)])
    lines = plot.fit_errors(many).axes[0].get_lines()
    assert [line.get_label() for line in lines] == models
    assert len({line.get_marker() for line in lines}) == len(models)
    assert all(line.get_markevery() is None for line in lines)
    for call, words in [
        (lambda: plot.fit_errors(table, metric="l1"), "metric 'l1': expected one of cos|log"),
        (lambda: plot.fit_errors(table, channel="r"), "channel 'r': the table has lum"),
        (lambda: plot.fit_errors(table.assign(channel=["lum", "r"] * 3 + ["lum"])),
         "the table has the channels lum|r; choose one"),
        (lambda: plot.fit_errors(table[table.status == "error"]), "no fit with status ok"),
    ]:
        with pytest.raises(ValueError, match=re.escape(words)):
            call()
