"""Fits of a whole database: every measured file against every model, spread over processes.

    >>> from lobescope import batch
    >>> table = batch.fit(["a.binary", "b.binary"], ["ggx", "cook-torrance", "models/retro.lbm"],
    ...                   out="fits.csv")

One task per (file, model), run by Dask distributed: on a cluster of worker processes of this
machine made for the batch (one per usable core, one thread each, listening on 127.0.0.1 only),
on an existing cluster (scheduler="HOST:PORT") or through a Client given. The tasks carry file
paths and model names, which every worker reads for itself, and the longest run first.

The table (a pandas DataFrame) has a row per file, model and channel: file, model, channel,
a column per parameter of the models (empty where a model has no such parameter), the fit's
errors (cos_rms, cos_relative, log_rms, log_relative: both metrics at the values found),
iterations, time (the fit's wall time in seconds), status ("ok" or "error") and message. A file
or model file that cannot be read, or a fit that fails, is a row of its own with status "error"
and the reader's or the fit's message; the rest of the batch goes on.

With out= (a CSV file), each row is appended as it arrives in one write of a whole line, synced
to the disk, so that a batch stopped at any moment leaves every finished row readable and no
part of a row. Run again with the same out=, the batch fits only what the file lacks: rows with
status "ok" or "error" are both finished (retry_errors=True fits the failed ones again).

From the command line: ``python3 -m lobescope.batch fit FILES... --models ggx,cook-torrance
--out fits.csv`` (``--help`` for every option).

Dask and pandas are imported here only: ``import lobescope`` needs neither.
"""

import argparse
import csv
import io
import math
import numbers
import os
import sys
import uuid

import lobescope

__all__ = ["fit", "local_cluster"]

CHANNELS = ("lum", "r", "g", "b")
CHANNEL_CHOICES = ("lum", "r", "g", "b", "all", "rgb")
METRICS = ("cos", "log")
FIT_OPTIONS = ("start", "fix", "anisotropic")
KEY = ("file", "model", "channel")
ERROR_COLUMNS = ("cos_rms", "cos_relative", "log_rms", "log_relative")
TAIL = ("iterations", "time", "status", "message")
MODEL_FILE_SUFFIX = ".lbm"


# ---- what runs on a worker ----


def is_model_file(model):
    return model.endswith(MODEL_FILE_SUFFIX)


def _core_fit(path, model, channel, metric, options):
    """The one call of the core's fit: the file's channel against the model, a built-in name
    or a model file read afresh."""
    fitted = lobescope.Model.from_file(model) if is_model_file(model) else model
    if channel == "rgb":
        return lobescope.fit(path, fitted, metric=metric, channel="rgb", **options)
    return lobescope.fit(lobescope.load_merl(path, channel), fitted, metric=metric, **options)


def _message(error):
    # An OSError of the readers carries their one-line message, which names the file, without
    # the "[Errno N]" its str() would put in front.
    if isinstance(error, OSError) and len(error.args) == 2 and isinstance(error.args[1], str):
        return error.args[1]
    return str(error) or type(error).__name__


def _param_column(name):
    return "param_" + name if name in KEY or name in TAIL or name in ERROR_COLUMNS else name


def _result_row(result):
    row = {_param_column(name): value for name, value in result.params.items()}
    # A joint colour fit: each colour parameter per channel beside its luminance mix.
    for name, values in result.params_rgb.items():
        for channel, value in zip("rgb", values):
            row[_param_column(f"{name}_{channel}")] = value
    for metric, figures in result.errors.items():
        for what, value in figures.items():
            if value is None or isinstance(value, (int, float)):
                row[f"{metric}_{what}"] = value
            elif isinstance(value, dict):  # a channel's own errors in a joint colour fit
                for kind, v in value.items():
                    row[f"{metric}_{what}_{kind}"] = v
    row.update(iterations=result.iterations, time=result.seconds, status="ok", message="")
    return row


def error_row(path, model, channel, message):
    return {"file": path, "model": model, "channel": channel, "status": "error",
            "message": message}


# The cores a cluster of local_cluster() shares out among its workers, one each.
CORES_VARIABLE = "LOBESCOPE_BATCH_CORES"


def _pinned_core():
    """This worker's core, where its cluster shares out cores (CORES_VARIABLE, as local_cluster
    sets it): workers named 0, 1, ... take one each, so that a fit, which runs on as many
    threads as its thread may use cores, runs on one and the workers do not compete."""
    cores = [int(c) for c in os.environ.get(CORES_VARIABLE, "").split(",") if c.strip()]
    if not cores:
        return None
    try:
        from distributed import get_worker

        name = get_worker().name
    except (ImportError, ValueError):
        return None
    return cores[name % len(cores)] if isinstance(name, int) else None


def fit_task(path, model, channels, metric, options):
    """The rows of one file against one model, one per channel; a failure is a row too."""
    core = _pinned_core()
    before = os.sched_getaffinity(0) if core is not None else None
    rows = []
    try:
        # Affinity set with pid 0 is this thread's, inherited by the threads the fit starts.
        if core is not None:
            os.sched_setaffinity(0, {core})
        for channel in channels:
            try:
                row = _result_row(_core_fit(path, model, channel, metric, options))
            except Exception as error:  # a failing file is a row, not the end of the batch
                row = error_row(path, model, channel, _message(error))
            row.update(file=path, model=model, channel=channel)
            rows.append(row)
    finally:
        if before is not None:
            os.sched_setaffinity(0, before)
    return rows


# ---- the request, checked on the client ----


def _declared_names(model):
    """(the parameters' names in order, every name or alias start= and fix= may use, the
    aliases that set several parameters at once), or None when the model file cannot be read
    here (its worker will say why)."""
    try:
        made = lobescope.Model.from_file(model) if is_model_file(model) else lobescope.Model(model)
    except (OSError, ValueError):
        return None
    names, settable, shared = list(made.params), set(), {}
    for p in made.parameters:
        settable.add(p["name"])
        settable.update(p.get("aliases", ()))
        for alias in p.get("aliases", ()):
            shared[alias] = shared.get(alias, 0) + 1
    # The names that set a group of parameters at once, with the group's size.
    return names, settable, {a: n for a, n in shared.items() if n > 1}


def _checked_values(given, what):
    if given is None:
        return {}
    if not isinstance(given, dict):
        raise TypeError(f"{what}= takes a dict {{name: value}}")
    for name, value in given.items():
        if not isinstance(name, str):
            raise TypeError(f"{what}= takes parameter names as str keys")
        if isinstance(value, bool) or not isinstance(value, numbers.Real):
            raise TypeError(f"{what}['{name}']: expected a number, got {type(value).__name__}")
    return dict(given)


class _Request:
    def __init__(self, files, models, channels, metric, fit_options):
        if isinstance(files, (str, os.PathLike)):
            files = [files]
        if isinstance(models, str):
            models = [models]
        self.files = list(dict.fromkeys(os.fspath(f) for f in files))
        self.models = list(dict.fromkeys(os.fspath(m) for m in models))
        if not self.files:
            raise ValueError("files: expected one or more measured files")
        if not self.models:
            raise ValueError("models: expected one or more model names or model files (.lbm)")
        known = lobescope.models()
        for m in self.models:
            if not is_model_file(m) and m not in known:
                raise ValueError(f"model '{m}': expected one of {'|'.join(known)} or a model "
                                 f"file ending {MODEL_FILE_SUFFIX}")
        if channels not in CHANNEL_CHOICES:
            raise ValueError(f"channels '{channels}': expected one of {'|'.join(CHANNEL_CHOICES)}")
        self.channels = list(CHANNELS) if channels == "all" else [channels]
        if metric not in METRICS:
            raise ValueError(f"metric '{metric}': expected one of {'|'.join(METRICS)}")
        self.metric = metric
        unknown = sorted(set(fit_options) - set(FIT_OPTIONS))
        if unknown:
            raise TypeError(f"fit() got an unexpected keyword argument '{unknown[0]}'; the fit's "
                            f"options are {', '.join(FIT_OPTIONS)}")
        start = _checked_values(fit_options.get("start"), "start")
        fix = _checked_values(fit_options.get("fix"), "fix")
        anisotropic = bool(fit_options.get("anisotropic", False))
        self.declared = {m: _declared_names(m) for m in self.models}
        # start= and fix= hold for every model that has the parameter; one that no model has
        # is a mistake.
        for what, values in (("start", start), ("fix", fix)):
            for name in values:
                if not any(d is None or name in d[1] for d in self.declared.values()):
                    raise ValueError(f"{what}={{'{name}': ...}}: none of the models has a "
                                     f"parameter '{name}'")
        self.options = {}
        for m, d in self.declared.items():
            pick = (lambda values: dict(values)) if d is None else (
                lambda values: {k: v for k, v in values.items() if k in d[1]})
            options = {"anisotropic": anisotropic}
            if pick(start):
                options["start"] = pick(start)
            if pick(fix):
                options["fix"] = pick(fix)
            self.options[m] = options

    def columns(self):
        params = []
        for d in self.declared.values():
            for name in d[0] if d else ():
                if _param_column(name) not in params:
                    params.append(_param_column(name))
        return [*KEY, *params, *ERROR_COLUMNS, *TAIL]

    def cost(self, model):
        """How long a task of the model takes, roughly: its free parameters, more for a model
        file (evaluated through its formula) and for independent roughnesses."""
        d, options = self.declared[model], self.options[model]
        if d is None:
            free = 8
        else:
            # Without anisotropic, a group of parameters set by one name (ggx's alpha) is one.
            tied = 0 if options["anisotropic"] else sum(n - 1 for n in d[2].values())
            free = max(1, len(d[0]) - tied - len(options.get("fix", {})))
        weight = 3 if is_model_file(model) else 1
        return free * weight * len(self.channels)


# ---- the CSV of results ----


def _cell(value):
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return ""
    if isinstance(value, float):
        return repr(value)  # the shortest text that reads back as the very double
    return str(value)


def _line(values):
    text = io.StringIO()
    csv.writer(text, lineterminator="\n").writerow(values)
    return text.getvalue().encode()


def _parsed(column, text):
    if column in KEY or column in ("status", "message"):
        return text
    if text == "":
        return None
    try:
        return int(text)
    except ValueError:
        return float(text)


class _ResultFile:
    """The CSV at out: its header and finished rows, and the rows appended one whole line
    at a time."""

    def __init__(self, path, columns, retry_errors):
        self.path = os.fspath(path)
        self.columns = list(columns)
        self.rows = []
        try:
            with open(self.path, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            data = b""
        # A stop in the middle of a write cannot leave part of a line; were the file to end
        # without its newline anyway, that part is no row.
        whole = data[:data.rfind(b"\n") + 1]
        if whole:
            records = list(csv.reader(io.StringIO(whole.decode())))
            header = records[0]
            if not set(KEY) <= set(header) or "status" not in header:
                raise ValueError(f"out '{self.path}': not a table of batch fits (its header lacks "
                                 f"{', '.join(KEY)} or status)")
            for r in records[1:]:
                if len(r) != len(header):
                    raise ValueError(f"out '{self.path}': a row of {len(r)} fields under a header "
                                     f"of {len(header)}")
                self.rows.append({c: _parsed(c, t) for c, t in zip(header, r)})
            self.columns = header + [c for c in self.columns if c not in header]
        dropped = retry_errors and any(r["status"] == "error" for r in self.rows)
        if dropped:
            self.rows = [r for r in self.rows if r["status"] != "error"]
        if whole != data or dropped or not whole or self.columns != (records[0] if whole else []):
            self._rewrite()

    def finished(self):
        return {tuple(r[k] for k in KEY) for r in self.rows}

    def _rewrite(self):
        # The whole file anew beside it, then put in its place in one rename.
        temporary = f"{self.path}.{os.getpid()}.tmp"
        with open(temporary, "wb") as f:
            f.write(_line(self.columns))
            for r in self.rows:
                f.write(_line([_cell(r.get(c)) for c in self.columns]))
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, self.path)

    def append(self, row):
        self.rows.append(row)
        if any(c not in self.columns for c in row):
            self.columns += [c for c in row if c not in self.columns]
            self._rewrite()
            return
        line = _line([_cell(row.get(c)) for c in self.columns])
        fd = os.open(self.path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
        try:
            written = os.write(fd, line)
            if written != len(line):
                raise OSError(f"out '{self.path}': wrote {written} of {len(line)} bytes of a row")
            os.fsync(fd)
        finally:
            os.close(fd)


# ---- the batch ----


def usable_cores():
    return sorted(os.sched_getaffinity(0))


def _package_path():
    return os.path.dirname(os.path.dirname(os.path.abspath(lobescope.__file__)))


def local_cluster(workers=None):
    """The cluster fit() makes when given no client nor scheduler, to make once and give to
    several batches through a Client: workers= processes of this interpreter on this machine
    (default: one per usable core), one thread each, each fit on a core of its own, listening on
    127.0.0.1 only and without a dashboard. A distributed.LocalCluster, to close after use."""
    import logging

    from distributed import LocalCluster

    cores = usable_cores()
    if workers is None:
        workers = len(cores)
    if isinstance(workers, bool) or not isinstance(workers, int) or workers < 1:
        raise ValueError(f"workers {workers!r}: expected a whole number of processes, 1 or more")
    # The package's directory reaches the workers through the environment as well as through
    # the spawned interpreter's copy of sys.path. The scheduler's own HTTP endpoints take any
    # free port of 127.0.0.1, as everything else does.
    path = os.pathsep.join(p for p in (_package_path(), os.environ.get("PYTHONPATH")) if p)
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                        host="127.0.0.1", dashboard_address=None, silence_logs=logging.ERROR,
                        scheduler_kwargs={"dashboard": False, "dashboard_address": "127.0.0.1:0"},
                        env={"PYTHONPATH": path, CORES_VARIABLE: ",".join(map(str, cores))})


def _progress(total, progress):
    from tqdm import tqdm

    shown = sys.stderr.isatty() if progress is None else bool(progress)
    return tqdm(total=total, disable=not shown, unit="fit", file=sys.stderr)


def fit(files, models, channels="lum", metric="cos", client=None, out=None, *, scheduler=None,
        workers=None, retry_errors=False, progress=None, **fit_options):
    """The fits of every file against every model as a pandas DataFrame (see the module's
    description for its columns), in the order of files, models and channels.

    files: paths of measured files (MERL binary). models: names of lobescope.models() and
    model files (paths ending .lbm). channels: 'lum', 'r', 'g' or 'b' (a row each), 'all'
    (the four, a row each) or 'rgb' (one fit of the three channels together, where the core's
    fit offers it). metric: 'cos' or 'log', as lobescope.fit. fit_options: start=, fix= (each
    {name: value}, applied to every model that has the parameter) and anisotropic=, as
    lobescope.fit takes them.

    client: a distributed.Client to run on; otherwise scheduler= (the address of a running
    scheduler) or a cluster of this machine made for the batch and closed after it, of
    workers= processes (default: one per usable core; see local_cluster). Worker processes
    of this machine start a fresh interpreter that runs the main script's module level
    again: a script calls fit() under ``if __name__ == "__main__":``.

    out: a CSV file the rows are appended to as they finish, and that a later call resumes
    from (retry_errors=True fits the rows with status error again). progress: a bar on
    standard error (default: when that is a terminal).

    ValueError or TypeError for a bad request, before anything runs. The DataFrame's
    attrs["fits_run"] counts the fits this call ran, attrs["fits_skipped"] those out= already
    had."""
    import pandas as pd
    from distributed import Client, as_completed

    request = _Request(files, models, channels, metric, fit_options)
    if workers is not None and (isinstance(workers, bool) or not isinstance(workers, int)
                                or workers < 1):
        raise ValueError(f"workers {workers!r}: expected a whole number of processes, 1 or more")
    if workers is not None and (client is not None or scheduler is not None):
        raise ValueError("workers: the processes of a cluster made here; a client's or a "
                         "scheduler's cluster has its own")
    if client is not None and scheduler is not None:
        raise ValueError("client and scheduler: give one of them")
    columns = request.columns()
    table = _ResultFile(out, columns, retry_errors) if out is not None else None
    done = table.finished() if table else set()

    tasks = []
    for path in request.files:
        for model in request.models:
            left = [c for c in request.channels if (path, model, c) not in done]
            if left:
                tasks.append((path, model, left))
    tasks.sort(key=lambda t: -request.cost(t[1]))
    rows = list(table.rows) if table else []
    # The table's rows in the order of files, models and channels.
    order = {key: i for i, key in enumerate(
        (p, m, c) for p in request.files for m in request.models for c in request.channels)}
    skipped = sum(1 for r in rows if (r["file"], r["model"], r["channel"]) in order)
    run = 0
    if tasks:
        cluster = own = None
        try:
            if client is None:
                if scheduler is not None:
                    import dask

                    own = Client(scheduler,
                                 timeout=dask.config.get("distributed.comm.timeouts.connect"))
                else:
                    cluster = local_cluster(workers)
                    own = Client(cluster)
                client = own
            futures = {}
            for path, model, left in tasks:
                # The key names the fit, for the scheduler's logs and task stream.
                future = client.submit(fit_task, path, model, left, request.metric,
                                       request.options[model],
                                       key=f"lobescope-fit {model} {path} {uuid.uuid4().hex}",
                                       priority=request.cost(model))
                futures[future] = (path, model, left)
            with _progress(sum(len(t[2]) for t in tasks), progress) as bar:
                for future in as_completed(futures):
                    path, model, left = futures[future]
                    try:
                        found = future.result()
                    except Exception as error:  # the engine gave up on the task
                        found = [error_row(path, model, c, f"the task failed: {_message(error)}")
                                 for c in left]
                    for row in found:
                        if table:
                            table.append(row)
                        else:
                            rows.append(row)
                    run += len(found)
                    bar.update(len(found))
        finally:
            if own is not None:
                own.close()
            if cluster is not None:
                cluster.close()
    if table:
        rows = table.rows
        columns = table.columns
    else:
        columns += [c for r in rows for c in r if c not in columns]
    rows = sorted((r for r in rows if (r["file"], r["model"], r["channel"]) in order),
                  key=lambda r: order[(r["file"], r["model"], r["channel"])])
    frame = pd.DataFrame([[r.get(c) for c in columns] for r in rows], columns=columns)
    frame.attrs["fits_run"] = run
    frame.attrs["fits_skipped"] = skipped
    return frame


# ---- the command line ----


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        self.exit(2, f"lobescope.batch: {message}\n")


def _names(text):
    return [w for w in text.split(",") if w]


def _pair(text):
    name, sep, value = text.partition("=")
    if not sep or not name:
        raise argparse.ArgumentTypeError(f"'{text}': expected NAME=VALUE")
    try:
        number = float(value)
    except ValueError:
        raise argparse.ArgumentTypeError(f"'{text}': VALUE is not a number") from None
    if not math.isfinite(number):
        raise argparse.ArgumentTypeError(f"'{text}': VALUE must be finite")
    return name, number


def _workers(text):
    try:
        n = int(text)
    except ValueError:
        n = 0
    if n < 1:
        raise argparse.ArgumentTypeError(f"'{text}': expected a whole number of processes, "
                                         "1 or more")
    return n


def _parser():
    parser = _Parser(prog="python3 -m lobescope.batch",
                     description="Fits of a database of measured files on Dask distributed.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="fit")
    f = commands.add_parser("fit", help="fit every file against every model",
                            description="Fit every measured file against every model; the "
                            "table of results is CSV.")
    f.error = parser.error
    f.add_argument("files", nargs="+", metavar="FILE", help="measured files (MERL binary)")
    f.add_argument("--models", type=_names, default=[], metavar="NAME,...",
                   help=f"built-in models: {','.join(lobescope.models())}")
    f.add_argument("--model-files", type=_names, default=[], metavar="FILE,...",
                   help="model files (.lbm)")
    f.add_argument("--out", metavar="CSV",
                   help="append the rows here as they finish and resume from it (default: the "
                   "table on standard output at the end)")
    f.add_argument("--retry-errors", action="store_true",
                   help="with --out, fit the rows with status error again")
    f.add_argument("--channels", default="lum", choices=CHANNEL_CHOICES, metavar="CHANNEL",
                   help="lum|r|g|b (a row each), all (the four) or rgb (joint); default lum")
    f.add_argument("--metric", default="cos", choices=METRICS, metavar="METRIC",
                   help="cos|log, as lobescope-cli fit; default cos")
    f.add_argument("--start", type=_pair, action="append", default=[], metavar="NAME=VALUE",
                   help="a start value for every model with that parameter, repeatable")
    f.add_argument("--fix", type=_pair, action="append", default=[], metavar="NAME=VALUE",
                   help="hold the parameter in every model that has it, repeatable")
    f.add_argument("--anisotropic", action="store_true",
                   help="fit an anisotropic model's two roughnesses each on its own")
    f.add_argument("--scheduler", metavar="ADDR",
                   help="a running Dask scheduler (default: worker processes of this machine)")
    f.add_argument("--workers", type=_workers, metavar="N",
                   help="worker processes of this machine (default: the usable cores)")
    return parser


def _given(pairs, option, parser):
    values = {}
    for name, value in pairs:
        if name in values:
            parser.error(f"{option} {name}=: given twice")
        values[name] = value
    return values


def main(argv=None):
    parser = _parser()
    args = parser.parse_args(argv)
    models = args.models + args.model_files
    for m in args.model_files:
        if not is_model_file(m):
            parser.error(f"--model-files '{m}': expected a file ending {MODEL_FILE_SUFFIX}")
    for m in args.models:
        if is_model_file(m):
            parser.error(f"--models '{m}': a model file goes in --model-files")
    if not models:
        parser.error("--models or --model-files: expected one or more models to fit")
    if args.scheduler and args.workers:
        parser.error("--scheduler and --workers: the workers are the scheduler's")
    if args.retry_errors and not args.out:
        parser.error("--retry-errors: needs --out, the table to retry")
    try:
        frame = fit(args.files, models, channels=args.channels, metric=args.metric,
                    out=args.out, scheduler=args.scheduler, workers=args.workers,
                    retry_errors=args.retry_errors,
                    start=_given(args.start, "--start", parser),
                    fix=_given(args.fix, "--fix", parser), anisotropic=args.anisotropic)
    except (ValueError, TypeError) as error:
        parser.error(str(error))
    except OSError as error:
        sys.stderr.write(f"lobescope.batch: {_message(error)}\n")
        return 1
    except KeyboardInterrupt:
        kept = f"; the finished rows are in {args.out}" if args.out else ""
        sys.stderr.write(f"lobescope.batch: interrupted{kept}\n")
        return 130
    if not args.out:
        sys.stdout.buffer.write(_line(frame.columns))
        for row in frame.itertuples(index=False):
            sys.stdout.buffer.write(_line([_cell(v) for v in _plain(row)]))
        sys.stdout.flush()
    failed = int((frame["status"] == "error").sum())
    if failed:
        sys.stderr.write(f"lobescope.batch: {failed} of {len(frame)} fits failed (status "
                         "error in the table)\n")
        return 1
    return 0


def _plain(row):
    # pandas holds a column with gaps as float with NaN, and whole numbers as numpy integers.
    for v in row:
        if hasattr(v, "item"):
            v = v.item()
        yield None if isinstance(v, float) and math.isnan(v) else v


if __name__ == "__main__":
    sys.exit(main())
