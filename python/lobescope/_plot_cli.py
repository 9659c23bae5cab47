"""python3 -m lobescope.plot: the figures of lobescope.plot from the command line.

The options are the companion program's, with its names, its checks and its one-line messages:
each number is read from its text by the core's reader, as the companion reads it (the decimal
rounded once to the nearest float32), and goes to lobescope.Model and lobescope.State as a
number; their typed errors (ValueError with the field, its value and its range as attributes)
are worded here as the companion words them, naming the option and the text given. A usage
error exits with status 2, a file that cannot be read with 1; the figure is written to a
temporary file beside the output and renamed onto it once complete, so a failed run leaves
nothing half-written.

Every figure of lobescope.plot but fit_errors has its subcommand (SUBCOMMANDS), with the
options of the companion's view of it: the half/difference angles of halfdiff and slice, the
slice's axis and colours, the sphere's exposure.
"""

import argparse
import inspect
import os
import secrets
import sys

import lobescope
from lobescope import _lobescope as core
from lobescope import _plot_values as common
from lobescope import plot

PROGRAM = "lobescope.plot"
FORMATS = ("pdf", "svg", "png", "eps", "ps")
DPI_RANGE = (10, 2400)
EXIT_FAILURE = 1
EXIT_USAGE = 2


class UsageError(Exception):
    """A wrong command line: its one-line message, exit status 2."""


class InputFailure(Exception):
    """A file named on the command line that cannot be used: its message, exit status 1."""


# Model files (lobescope.Model.from_file), where the module reads them.
MODEL_FILES = hasattr(lobescope.Model, "from_file")
CHANNELS = ("lum", "r", "g", "b")
LOOKUPS = ("linear", "nearest")


def _word(option, text, words):
    if text is not None and text not in words:
        raise UsageError(f"--{option} '{text}': expected one of {'|'.join(words)}")
    return text


def _read(load, *args, **kwargs):
    """A material read from a file: the reader's message, which names the file, as a failure."""
    try:
        return load(*args, **kwargs)
    except (OSError, ValueError) as e:
        raise InputFailure(str(e)) from None


class _Parser(argparse.ArgumentParser):
    # argparse's own errors (an unknown option, a missing value) as one line, status 2.
    def error(self, message):
        raise UsageError(f"{message} (see {' '.join([PROGRAM, self._subcommand]).strip()} --help)")

    _subcommand = ""


# What each subcommand draws and the options beyond the material's it takes.
SUBCOMMANDS = {
    "cut": ("the cut-plane plot: fr by the signed polar angle in the cut plane",
            ("incident", "azimuth", "cut", "step", "display", "compare")),
    "cylinder": ("the cylinder plot: fr by the azimuth on the cone",
                 ("incident", "azimuth", "cone", "step", "display", "compare")),
    "disk": ("the hemisphere disk in the equal-area projection (B in its lower half)",
             ("incident", "azimuth", "cells", "display", "compare")),
    "albedo": ("the directional albedo by the light's polar angle (B as a second curve)",
               ("azimuth", "compare")),
    "lobe": ("the lobe in 3D", ("incident", "azimuth", "display")),
    "views": ("the cut, cylinder and disk laid out as the window",
              ("incident", "azimuth", "cut", "cone", "step", "cells", "display", "compare")),
    "sampler": ("the chi-square check of the material's importance sampler: the draws, the "
                "counts its pdf expects and their difference over the sphere",
                ("incident", "azimuth", "samples")),
    "halfdiff": ("the half/difference curves: fr by theta_h at a fixed theta_d above fr by "
                 "theta_d at a fixed theta_h, both at a fixed phi_d",
                 ("half-angles", "phi-d", "azimuth", "display", "compare")),
    "slice": ("the slice: fr over theta_h x theta_d at a fixed phi_d, as an image (B below the "
              "diagonal)",
              ("phi-d", "azimuth", "slice-look", "cells", "display", "compare")),
    "polar": ("the cut plane as a polar plot: fr as the radius against the signed outgoing "
              "angle", ("incident", "azimuth", "cut", "step", "display", "compare")),
    "sphere": ("a unit sphere of the material under the point light or an environment, "
               "tone-mapped to sRGB (B to its right)",
               ("incident", "azimuth", "exposure", "environment", "cells", "compare")),
}

# The figures' grids, by subcommand: the figure's keyword, what a cell is and the range the
# companion takes for samples --cells of that plot.
CELLS = {
    "disk": (plot.disk, "resolution", "cells across the disk's diameter", (1, 1000)),
    "views": (plot.views, "resolution", "cells across the disk's diameter", (1, 1000)),
    "slice": (plot.slice, "cells", "cells across each axis", (1, 1000)),
    "sphere": (plot.sphere, "cells", "pixels across the sphere", (1, 2048)),
}

# The draws of the sampler check, as lobescope-cli sampler takes them.
SAMPLES_RANGE = (1000, 100_000_000)
DEFAULT_SAMPLES = 1_000_000
SEED_TOP = 2**63 - 1
# The environment sphere's samples a pixel, as the companion's --spp takes them.
SPP_RANGE = (1, 1_048_576)
ENVIRONMENT_WORDS = ("none", "default")


def _start_model():
    """The model the program starts on, as --model's default."""
    return lobescope.State().model.name


def _add_material_options(p):
    p.add_argument("--model", metavar="NAME",
                   help="reflectance model: " + "|".join(lobescope.models())
                        + f" (default {_start_model()})")
    p.add_argument("--param", metavar="NAME=VALUE", action="append", default=[],
                   help="a parameter of the model, repeatable (default: its start value)")
    if MODEL_FILES:
        p.add_argument("--model-file", metavar="FILE",
                       help="the model read from a model file; --param sets its parameters")
    p.add_argument("--merl", metavar="FILE", help="a measured BRDF file (MERL binary)")
    p.add_argument("--channel", metavar="WORD", help="the measured file's channel: lum|r|g|b")
    p.add_argument("--lookup", metavar="WORD", help="the measured table's lookup: linear|nearest")


def _default(figure, keyword):
    """The figure function's own default of keyword, as the text an option reads."""
    value = inspect.signature(figure).parameters[keyword].default
    return f"{value:g}" if isinstance(value, float) else str(value)


def _field_option(p, option, figure, what=None):
    """An option of a number the State checks, with the companion's help (its range from the
    core) and the figure's default."""
    field = core.state_fields()[option]
    default = _default(figure, option.replace("-", "_"))
    p.add_argument(f"--{option}", metavar="NUMBER", default=default,
                   help=f"{what or field['help']}, {field['range_text']} (default {default})")


def _add_light_options(p, name, takes):
    if "incident" in takes:
        # The sphere's light is a direction in the camera's frame, the other views' in the
        # surface's.
        about = "the viewing direction (+z, toward the viewer)" if name == "sphere" else \
            "the normal"
        p.add_argument("--incident", metavar="NUMBER", default="30",
                       help=f"light's polar angle from {about}, degrees, [0, 90] (default 30)")
    if "azimuth" in takes:
        about = "the picture's +x (right)" if name == "sphere" else \
            "the surface's tangent (+x)"
        p.add_argument("--azimuth", metavar="NUMBER", default="180",
                       help=f"light's azimuth from {about}, degrees, any finite number "
                            "(default 180)")
    if "exposure" in takes:
        _field_option(p, "exposure", plot.sphere,
                      "the exposure, EV: the radiance is multiplied by 2^EV before the sRGB curve")
    if "environment" in takes:
        p.add_argument("--environment", metavar="SOURCE", default="none",
                       help="what lights the sphere: none (the point light), default (the "
                            "built-in sky), constant:L (uniform radiance L >= 0) or a FILE.hdr "
                            "or FILE.exr latitude-longitude picture (default none)")
        _field_option(p, "env-rotate", plot.sphere,
                      "the environment's turn about the vertical, degrees")
        spp = _default(plot.sphere, "spp")
        p.add_argument("--spp", metavar="N", default=spp,
                       help=f"samples a pixel under an environment, [{SPP_RANGE[0]}, "
                            f"{SPP_RANGE[1]}] (default {spp})")
    if "samples" in takes or "environment" in takes:
        p.add_argument("--seed", metavar="N", default="1",
                       help="the seed of the draws' splitmix64 numbers, a whole number >= 0 "
                            "(default 1)")
    if "samples" in takes:
        p.add_argument("--samples", metavar="N", default=str(DEFAULT_SAMPLES),
                       help=f"draws of the check, in [{SAMPLES_RANGE[0]}, {SAMPLES_RANGE[1]}] "
                            f"(default 10^6)")


def _add_view_options(p, name, takes):
    if "cut" in takes:
        p.add_argument("--cut", metavar="NUMBER", default="0",
                       help="angle of the vertical cut plane, degrees, [-90, 90] (default 0)")
    if "cone" in takes:
        p.add_argument("--cone", metavar="NUMBER", default="30",
                       help="polar angle of the cylinder plot's cone, degrees, [1, 90] "
                            "(default 30)")
    if "half-angles" in takes:
        _field_option(p, "theta-d", plot.halfdiff)
        _field_option(p, "theta-h", plot.halfdiff)
    if "phi-d" in takes:
        _field_option(p, "phi-d", getattr(plot, name))
    if "slice-look" in takes:
        axis = _default(plot.slice, "theta_h_axis")
        p.add_argument("--theta-h-axis", metavar="NAME", default=axis,
                       help="theta_h's spacing across the image, sqrt (a measured table's, finer "
                            f"near the normal) or linear: sqrt|linear (default {axis})")
        colours = _default(plot.slice, "colormap")
        p.add_argument("--colormap", metavar="NAME", default=colours,
                       help=f"the colours of its values, grey|viridis (default {colours})")
    if "step" in takes:
        default = f"{plot.POLAR_STEP:g}" if name == "polar" else "adaptive, fine around the peak"
        p.add_argument("--step", metavar="DEG",
                       help=f"degrees between samples, in [0.01, 90] (default {default})")
    if "cells" in takes:
        # The figure's own default: the disk alone is drawn finer than in the window's layout.
        figure, keyword, what, (lo, hi) = CELLS[name]
        cells = _default(figure, keyword)
        p.add_argument("--cells", metavar="N", default=cells,
                       help=f"{what}, in [{lo}, {hi}] (default {cells})")


def _add_options(p, name, takes):
    _add_material_options(p)
    if "compare" in takes:
        p.add_argument("--compare-model", metavar="NAME", help="material B, an analytic model")
        p.add_argument("--compare-param", metavar="NAME=VALUE", action="append", default=[],
                       help="a parameter of B, repeatable; needs --compare-model")
        if MODEL_FILES:
            p.add_argument("--compare-model-file", metavar="FILE",
                           help="material B read from a model file; --compare-param sets its "
                                "parameters")
        p.add_argument("--compare-merl", metavar="FILE", help="material B, a measured file")
        p.add_argument("--compare-channel", metavar="WORD",
                       help="the measured B's channel: lum|r|g|b; needs --compare-merl")
    _add_light_options(p, name, takes)
    _add_view_options(p, name, takes)
    if "display" in takes:
        p.add_argument("--scale", metavar="NUMBER", default="1",
                       help="display scale of the values, or auto (default 1)")
        p.add_argument("--weight", metavar="NAME", default="none",
                       help="none (fr), cos-out (fr cos theta_o) or cos-in (fr cos theta_i) "
                            "(default none)")
        p.add_argument("--log", action="store_true", help="logarithmic value axis")
    p.add_argument("-o", "--output", metavar="FILE", required=True,
                   help="the figure file; its extension chooses the format unless --format "
                        "does: " + "|".join(FORMATS))
    p.add_argument("--format", metavar="NAME",
                   help="the file's format, " + "|".join(FORMATS) + " (default: the output's "
                        "extension)")
    p.add_argument("--width", metavar="WIDTH",
                   help="column (3.5 in), page (7 in), screen or inches in "
                        f"[{common.WIDTH_RANGE[0]:g}, {common.WIDTH_RANGE[1]:g}] (default "
                        "column, page for the figures of several panels)")
    p.add_argument("--dpi", metavar="N", default="150",
                   help=f"pixels per inch of a PNG (and of a vector file's images), "
                        f"[{DPI_RANGE[0]}, {DPI_RANGE[1]}] (default 150)")


def _parser():
    # Options are spelt out in full, as the companion takes them: no abbreviations.
    top = _Parser(prog=PROGRAM, description="Figures of the views, drawn with matplotlib.",
                  allow_abbrev=False)
    subs = top.add_subparsers(dest="subcommand", metavar="SUBCOMMAND", parser_class=_Parser)
    for name, (summary, takes) in SUBCOMMANDS.items():
        p = subs.add_parser(name, help=summary, description=summary[0].upper() + summary[1:] + ".",
                            allow_abbrev=False)
        p._subcommand = name
        _add_options(p, name, takes)
    return top


def _shown(option, text):
    return f"--{option} '{text}'"


def _declared(model):
    """{name or alias: declaration} of the model's parameters."""
    named = {}
    for p in model.parameters:
        for name in (p["name"], *p["aliases"]):
            named[name] = p
    return named


def _params(option, texts, model):
    """The NAME=VALUE texts as ({NAME: number}, [text]) for model's parameters, each value read
    as the companion reads it: an integer parameter's as an integer, another's as the float
    nearest its decimal."""
    declared = _declared(model)
    names = ", ".join(p["name"] for p in model.parameters)
    values, seen = {}, set()
    for text in texts:
        name, eq, value = text.partition("=")
        if not eq:
            raise UsageError(f"{_shown(option, text)}: expected NAME=VALUE")
        p = declared.get(name)
        if p is None:
            raise UsageError(f"{_shown(option, text)}: {model.name} has no parameter '{name}'; "
                             f"its parameters are {names}")
        if p["name"] in seen:
            raise UsageError(f"{_shown(option, text)}: {p['name']} is given twice")
        seen.add(p["name"])
        number = (core.read_integer if p["integer"] else core.read_float)(value)
        if number is None:
            raise UsageError(f"{_shown(option, text)}: malformed value for {name}; expected "
                             + ("an integer" if p["integer"] else "a decimal number"))
        values[name] = number
    return values, list(texts)


def _group_size(model, name):
    """How many of the model's parameters name sets: several for a group's name."""
    return sum(name == p["name"] or name in p["aliases"] for p in model.parameters)


def _with_params(option, model, texts):
    """model with the parameters the texts give, the core's refusal worded as the companion's:
    the option and its text, the model's name and the parameter's range."""
    if not texts:
        return model
    values, given = _params(option, texts, model)
    try:
        return model.with_params(**values)
    except ValueError as e:
        kind = getattr(e, "kind", None)
        if kind not in ("range", "integer", "clamped"):
            raise
        declared = _declared(model)[e.field]
        what = (f"{e.field}={e.value} (its start value)" if e.start_value
                else _shown(option, given[e.given]))
        called = e.field
        if kind != "clamped" and not e.start_value:
            # A group's name (ggx's alpha) is wrong under that name, as the companion says.
            typed = given[e.given].partition("=")[0]
            if _group_size(model, typed) > 1:
                called = typed
        message = f"{what}: {e.owner}'s {called} must be {declared['range_text']}"
        if kind == "clamped":
            message += f"; the model would change it to {e.changed_to}"
        raise UsageError(message) from None


def _library_model(option, name):
    if name not in lobescope.models():
        raise UsageError(f"{_shown(option, name)}: unknown model; expected one of "
                         + "|".join(lobescope.models()))
    return lobescope.Model(name)


def _material(args):
    """Material A from --model, --param, --model-file, --merl, --channel and --lookup, with the
    companion's rules for their combinations."""
    model_file = getattr(args, "model_file", None)
    if args.merl is None:
        for option in ("channel", "lookup"):
            if getattr(args, option) is not None:
                raise UsageError(_shown(option, getattr(args, option)) + ": chooses how a "
                                 "measured file is read, and needs --merl FILE")
    else:
        if args.merl == "":
            raise UsageError("--merl '': expected the path of a file")
        if model_file is not None:
            raise UsageError(_shown("model-file", model_file) + " with "
                             + _shown("merl", args.merl) + ": both choose the model; give one "
                             "of them")
        if args.model is not None:
            raise UsageError(_shown("model", args.model) + " with " + _shown("merl", args.merl)
                             + ": both choose the model; give one of them")
        _word("channel", args.channel, CHANNELS)
        _word("lookup", args.lookup, LOOKUPS)
        if args.param:
            raise UsageError(_shown("param", args.param[0]) + ": a measured model (--merl) has "
                             "no parameters")
        return _read(lobescope.load_merl, args.merl, channel=args.channel or "lum",
                     lookup=args.lookup or "linear")
    if model_file is not None:
        if args.model is not None:
            raise UsageError(_shown("model-file", model_file) + " with "
                             + _shown("model", args.model)
                             + ": both choose the model; give one of them")
        return _with_params("param", _read(lobescope.Model.from_file, model_file), args.param)
    return _with_params("param", _library_model("model", args.model or _start_model()),
                        args.param)


def _compare(args):
    """Material B from the --compare options, or None, with the companion's rules for their
    combinations."""
    model = getattr(args, "compare_model", None)
    model_file = getattr(args, "compare_model_file", None)
    merl = getattr(args, "compare_merl", None)
    channel = getattr(args, "compare_channel", None)
    params = getattr(args, "compare_param", [])
    if (model is not None) + (model_file is not None) + (merl is not None) > 1:
        raise UsageError("--compare-model, --compare-model-file and --compare-merl each give "
                         "material B; give one of them" if MODEL_FILES else
                         "--compare-model and --compare-merl both give material B; give one of "
                         "them")
    if params and model is None and model_file is None:
        raise UsageError(_shown("compare-param", params[0]) + ": needs --compare-model NAME, "
                         f"the analytic material B it sets ({'|'.join(lobescope.models())})"
                         + (", or --compare-model-file FILE" if MODEL_FILES else ""))
    if channel is not None and merl is None:
        raise UsageError(_shown("compare-channel", channel) + ": needs --compare-merl FILE, the "
                         "measured material B it chooses from")
    if merl is not None:
        return _read(lobescope.load_merl, merl,
                     channel=_word("compare-channel", channel, CHANNELS) or "lum")
    if model_file is not None:
        return _with_params("compare-param", _read(lobescope.Model.from_file, model_file), params)
    if model is not None:
        return _with_params("compare-param", _library_model("compare-model", model), params)
    return None


def _whole(option, text, lo, hi):
    # ASCII digits alone: str.isdigit also holds for "²" and "١", which are no number here.
    n = core.read_integer(text) if text.isascii() and text.isdigit() else None
    if n is None or not lo <= n <= hi:
        raise UsageError(f"--{option} '{text}': expected [{lo}, {hi}]")
    return n


def _output_format(path, form=None):
    if form is not None:
        if form.lower() not in FORMATS:
            raise UsageError(f"--format '{form}': expected one of " + "|".join(FORMATS))
        return form.lower()
    extension = os.path.splitext(path)[1][1:].lower()
    if extension not in FORMATS:
        raise UsageError(f"--output '{path}': the extension chooses the format; expected one of "
                         + "|".join("." + f for f in FORMATS))
    return extension


def _range_text(option):
    return core.state_fields()[option]["range_text"]


# The state options the figures take, by their keyword (the option's name with '-' for '_').
STATE_OPTIONS = ("incident", "azimuth", "cut", "cone", "theta_d", "theta_h", "phi_d",
                 "exposure", "theta_h_axis", "colormap", "weight", "scale", "environment",
                 "env_rotate")


def _state_options(args):
    """The state options given as {keyword: value} for the figures, each number read from its
    text as the companion reads it, and checked by a State as the companion checks them."""
    options, texts = {}, {}
    fields = core.state_fields()
    for name in STATE_OPTIONS:
        text = getattr(args, name, None)
        if text is None:
            continue
        option = name.replace("_", "-")
        texts[name] = text
        if option in fields and not (name == "scale" and text == "auto"):
            number = core.read_float(text)
            if number is None:
                raise UsageError(f"{_shown(option, text)}: not a finite decimal number; {option} "
                                 "is " + _range_text(option))
            options[name] = number
        else:
            options[name] = text
    try:
        lobescope.State(**options)
    except OSError as e:
        # Only the environment's picture is read here: one that cannot be opened.
        raise InputFailure(str(e).split("] ", 1)[-1]) from None
    except ValueError as e:
        if getattr(e, "kind", None) is None and _environment_file(options):
            raise InputFailure(str(e)) from None
        kind = getattr(e, "kind", None)
        option = str(getattr(e, "field", "")).replace("_", "-")
        if kind == "range":
            # A number's range from the core's fields; a word's (constant:L) from the error.
            accepted = _range_text(option) if option in core.state_fields() else \
                str(e.accepted).removeprefix(option + " ")
            raise UsageError(f"{_shown(option, texts[e.field])}: outside the range of {option}, "
                             + accepted) from None
        if kind == "choice":
            raise UsageError(f"{_shown(option, texts[e.field])}: expected one of {e.accepted}") \
                from None
        raise
    return options


def _environment_file(options):
    """Whether the options name an environment picture, which the State reads."""
    text = options.get("environment")
    return text is not None and text not in ENVIRONMENT_WORDS and not text.startswith("constant:")


def _seed(args, note=""):
    """--seed as a whole number, refused in the words of the companion's subcommand (note: its
    default, as sampler states it)."""
    seed = core.read_integer(args.seed)
    if seed is None or not 0 <= seed <= SEED_TOP or args.seed.startswith("+"):
        raise UsageError(f"{_shown('seed', args.seed)}: expected a whole number in [0, "
                         f"{SEED_TOP}]{note}")
    return seed


def _draws(args):
    """--samples and --seed as whole numbers, refused as lobescope-cli sampler refuses them."""
    samples = core.read_integer(args.samples)
    if samples is None or not SAMPLES_RANGE[0] <= samples <= SAMPLES_RANGE[1]:
        raise UsageError(f"{_shown('samples', args.samples)}: expected a whole number of draws "
                         f"in [{SAMPLES_RANGE[0]}, {SAMPLES_RANGE[1]}] (default "
                         f"{DEFAULT_SAMPLES})")
    return samples, _seed(args, " (default 1)")


def _figure(args):
    kind = args.subcommand
    a = _material(args)
    if kind == "sampler":
        samples, seed = _draws(args)
        options = _state_options(args)
        return plot.sampler(a, options["incident"], options["azimuth"], samples=samples,
                            seed=seed)
    b = _compare(args)
    options = _state_options(args)
    if getattr(args, "log", False):
        options["log"] = True
    if getattr(args, "step", None) is not None:
        options["step"] = common.check_step(args.step, "--step")
    if kind == "sphere":
        spp = core.read_integer(args.spp) if args.spp.isascii() and args.spp.isdigit() else None
        if spp is None or not SPP_RANGE[0] <= spp <= SPP_RANGE[1]:
            raise UsageError(f"{_shown('spp', args.spp)}: expected a whole number in "
                             f"[{SPP_RANGE[0]}, {SPP_RANGE[1]}]")
        options["spp"] = spp
        options["seed"] = _seed(args)
    if kind in CELLS:
        _, keyword, _, (lo, hi) = CELLS[kind]
        options[keyword] = _whole("cells", args.cells, lo, hi)
    if args.width is not None:
        try:
            common.check_width(args.width)
        except ValueError as e:
            raise UsageError(f"--{e}") from None
        options["width"] = args.width
    if kind in ("disk", "slice", "sphere"):
        return getattr(plot, kind)(a, compare=b, **options)
    if kind == "lobe":
        return plot.lobe(a, **options)
    both = [a] if b is None else [a, b]
    if kind == "albedo":
        return plot.albedo(both, **{k: v for k, v in options.items() if k in ("width", "azimuth")})
    return getattr(plot, kind)(both, **options)


def _save(fig, path, dpi, form):
    """Writes the figure to a new file beside path, then renames it onto path. The new file is
    created by the kernel with the mode the umask leaves of 0666, as any new file is."""
    directory = os.path.dirname(os.path.abspath(path))
    name = os.path.basename(path)
    while True:
        temporary = os.path.join(directory, f".{name}.{os.getpid()}.{secrets.token_hex(4)}")
        try:
            fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
            break
        except FileExistsError:
            continue
    try:
        with os.fdopen(fd, "wb") as f:
            fig.savefig(f, format=form, dpi=dpi)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def run(argv):
    """Runs the command line argv (without the program name); returns the exit status."""
    parser = _parser()
    try:
        args, unknown = parser.parse_known_args(argv)
        if unknown:
            raise UsageError(f"unrecognized arguments: {' '.join(unknown)} (see {PROGRAM} "
                             f"{args.subcommand} --help)")
        if args.subcommand is None:
            raise UsageError(f"no subcommand given; expected one of {'|'.join(SUBCOMMANDS)} "
                             f"(see {PROGRAM} --help)")
        form = _output_format(args.output, args.format)
        dpi = _whole("dpi", args.dpi, *DPI_RANGE)
        fig = _figure(args)
    except (UsageError, ValueError) as e:
        print(f"{PROGRAM}: {e}", file=sys.stderr)
        return EXIT_USAGE
    except InputFailure as e:
        print(f"{PROGRAM}: {e}", file=sys.stderr)
        return EXIT_FAILURE
    try:
        _save(fig, args.output, dpi, form)
    except OSError as e:
        print(f"{PROGRAM}: --output '{args.output}': {e.strerror or e}", file=sys.stderr)
        return EXIT_FAILURE
    return 0


def main(argv=None):
    return run(sys.argv[1:] if argv is None else argv)
