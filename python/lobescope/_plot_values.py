"""What every figure of lobescope.plot shares: its materials and their labels and styles, its
options checked as the program checks them, the values it shows and its value axis."""

import contextvars
import functools
import math
import re

import matplotlib
import numpy as np
from matplotlib import ticker
from matplotlib.figure import Figure

import lobescope

# Okabe and Ito's eight colours, told apart with any of the common colour-vision deficiencies.
COLOURS = ("#000000", "#E69F00", "#56B4E9", "#009E73", "#F0E442", "#0072B2", "#D55E00",
           "#CC79A7")
LINE_STYLES = ("-", "--", "-.", ":")
# The line styles cycle with each material and each further four take the next marker, so
# that no two of the first 32 look alike in black and white; the colours cycle besides.
MARKERS = (None, "o", "s", "^", "D", "v", "P", "X")
# The log axis spans at most as many decades as the program's log display does.
LOG_DECADES = 6
STEP_RANGE = (0.01, 90.0)
RESOLUTION_RANGE = (1, 1000)


def materials(given, labels):
    """[(model, label)] from one material or a sequence of them and their optional labels; a
    model name stands for that model at its start parameters."""
    given = list(given) if isinstance(given, (list, tuple)) else [given]
    if not given:
        raise ValueError("materials: expected a Model or a list of one or more Models")
    models = []
    for m in given:
        if isinstance(m, str):
            m = lobescope.Model(m)
        elif not isinstance(m, lobescope.Model):
            raise TypeError(f"materials: expected lobescope.Model objects, not {type(m).__name__}")
        models.append(m)
    if labels is None:
        labels = [paper_label(m) for m in models]
    elif isinstance(labels, str):
        labels = [labels]
    labels = [str(label) for label in labels]
    if len(labels) != len(models):
        raise ValueError(
            f"labels: {len(labels)} given for {len(models)} materials; give one per material"
        )
    return list(zip(models, labels))


class Setting:
    """A figure's checked options: the light direction, the planes, the weight, log and scale
    (None for "auto" until the figure's values are known)."""

    def __init__(self, light, options, scale):
        self.light = np.asarray(light, dtype=np.float64)
        self.incident = float(options.get("incident", 30))
        self.azimuth = float(options.get("azimuth", 180))
        self.cut = float(options.get("cut", 0))
        self.cone = float(options.get("cone", 30))
        self.weight = str(options.get("weight", "none"))
        self.log = bool(options.get("log", False))
        self.scale = scale


def setting(models, scale=1, **options):
    """Checks the options as the program checks them: a State of the first material with them
    (and the scale unless it is "auto") raises ValueError with the program's message."""
    auto = isinstance(scale, str) and scale == "auto"
    state_options = dict(options) if auto else dict(options, scale=scale)
    state = lobescope.State(model=models[0], **state_options)
    return Setting(state.light, options, None if auto else float(scale))


def check_step(step, name="step"):
    if step is None:
        return None
    lo, hi = STEP_RANGE
    try:
        value = float(step)
    except (TypeError, ValueError):
        value = np.nan
    if not lo <= value <= hi:
        raise ValueError(f"{name} '{step}': expected degrees in [{lo:g}, {hi:g}]")
    return value


def check_resolution(resolution):
    lo, hi = RESOLUTION_RANGE
    whole = isinstance(resolution, (int, np.integer)) and not isinstance(resolution, bool)
    if not whole or not lo <= resolution <= hi:
        raise ValueError(f"resolution '{resolution}': expected a whole number in [{lo}, {hi}]")
    return int(resolution)


def values(model, setting, directions):
    """fr at the outgoing directions, weighted, before the scale: float64."""
    directions = np.asarray(directions, dtype=np.float64)
    v = np.asarray(model.fr(setting.light, directions), dtype=np.float64)
    if setting.weight == "cos-out":
        v = v * np.maximum(directions[..., 2], 0.0)
    elif setting.weight == "cos-in":
        v = v * max(setting.light[2], 0.0)
    return v


def peak(arrays):
    finite = [a[np.isfinite(a)] for a in (np.asarray(a, dtype=np.float64) for a in arrays)]
    finite = [a for a in finite if a.size]
    return max(float(a.max()) for a in finite) if finite else 0.0


def scaled(setting, arrays):
    """The arrays times the scale; "auto" becomes the scale at which their largest value is 1
    (1 when none is positive), which the setting then holds for the axis's label."""
    if setting.scale is None:
        largest = peak(arrays)
        setting.scale = 1.0 / largest if largest > 0 else 1.0
    return [np.asarray(a, dtype=np.float64) * setting.scale for a in arrays]


def value_label(setting):
    """The value axis's label: the quantity shown and its unit."""
    quantity = {
        "none": r"$f_r$",
        "cos-out": r"$f_r \cos\theta_o$",
        "cos-in": r"$f_r \cos\theta_i$",
    }[setting.weight]
    if setting.scale != 1:
        quantity += f" × {number(setting.scale)}"
    return quantity + " (1/sr)"


def log_range(values):
    """The log axis (floor, top): from the decade at or above the peak (with a little room)
    down to the decade of the smallest positive value, at most LOG_DECADES; None when no value
    is positive."""
    values = np.asarray(values, dtype=np.float64)
    positive = values[np.isfinite(values) & (values > 0)]
    if not positive.size:
        return None
    top = 10.0 ** np.ceil(np.log10(positive.max()) + 0.05)
    floor = 10.0 ** np.floor(np.log10(positive.min()))
    return max(floor, top / 10.0**LOG_DECADES), top


def decade_ticks(axis):
    axis.set_major_locator(ticker.LogLocator(base=10, numticks=LOG_DECADES + 2))
    axis.set_minor_locator(ticker.NullLocator())


def style(i):
    """The i-th material's colour, line style and marker."""
    marker = MARKERS[(i // len(LINE_STYLES)) % len(MARKERS)]
    s = {"color": COLOURS[i % len(COLOURS)], "linestyle": LINE_STYLES[i % len(LINE_STYLES)]}
    if marker is not None:
        # A fraction of the axes' diagonal between markers: as many on a dense adaptive curve
        # as on a coarse one.
        s.update(marker=marker, markevery=0.1, markersize=3.5)
    return s


def one_material(given, figure):
    """The one material a figure of one material draws; a list of several is refused."""
    if isinstance(given, (list, tuple)) and len(given) != 1:
        raise ValueError(f"{figure} takes one material; got {len(given)}")
    ((model, label),) = materials(given, None)
    return model, label


# ---- paper figures: sizes, fonts and the text they write ----

WIDTHS = {"column": 3.5, "page": 7.0}
WIDTH_RANGE = (1.0, 20.0)
PAPER_FONT_SIZE = 8
# Written into every file a figure saves: TrueType fonts in PDF and PostScript (Type 3 fonts
# are refused by many journals' checks and do not select as text), text as text in SVG.
SAVE_RC = {"pdf.fonttype": 42, "ps.fonttype": 42, "svg.fonttype": "none",
           "axes.unicode_minus": True}
MINUS = "\u2212"

# The width of the figure being drawn, in inches (None: its screen size); set by figure_function.
_width = contextvars.ContextVar("lobescope_plot_width", default=None)


def check_width(width):
    """Inches from "column", "page", "screen" (None: the figure's screen size) or a number."""
    given = width
    if isinstance(width, str):
        if width in WIDTHS:
            return WIDTHS[width]
        if width == "screen":
            return None
        try:
            width = float(width)
        except ValueError:
            width = math.nan
    lo, hi = WIDTH_RANGE
    real = isinstance(width, (int, float, np.floating, np.integer))
    if isinstance(width, bool) or not real or not lo <= float(width) <= hi:
        raise ValueError(f"width '{given}': expected column, page, screen or inches in "
                         f"[{lo:g}, {hi:g}]")
    return float(width)


class PaperFigure(Figure):
    """A Figure whose files embed their fonts as TrueType and keep SVG text as text, whatever
    the caller's rcParams say: the settings hold while it saves, and only then."""

    def savefig(self, *args, **kwargs):
        with matplotlib.rc_context(SAVE_RC):
            return super().savefig(*args, **kwargs)


def new_figure(figsize):
    """A figure of the current width (set by figure_function) with figsize's proportions."""
    width = _width.get()
    w, h = figsize
    if width is not None:
        w, h = width, h * width / w
    return PaperFigure(figsize=(w, h), layout="constrained")


def new_axes(ax, figsize=(6.4, 4.0), **subplot):
    if ax is not None:
        return ax.figure, ax
    fig = new_figure(figsize)
    return fig, fig.add_subplot(**subplot)


def figure_function(default_width):
    """Gives a figure function the keyword ``width`` ("column", "page", "screen" or inches;
    default default_width) and draws it in the paper's font size (the screen's matplotlib
    default at "screen") with Unicode minus signs."""

    def wrap(function):
        @functools.wraps(function)
        def drawn(*args, width=default_width, **kwargs):
            inches = check_width(width)
            rc = {"axes.unicode_minus": True}
            if inches is not None:
                rc["font.size"] = PAPER_FONT_SIZE
            token = _width.set(inches)
            try:
                with matplotlib.rc_context(rc):
                    return function(*args, **kwargs)
            finally:
                _width.reset(token)

        return drawn

    return wrap


def minus(text):
    """text with its hyphen-minus signs of numbers as the minus sign U+2212."""
    return re.sub(r"(?<![\w])-(?=[\d.])|(?<=e)-(?=\d)", MINUS, text)


def number(value):
    return minus(f"{float(value):.4g}")


def angle_formatter():
    return ticker.FuncFormatter(lambda v, _: minus(f"{v:g}"))


def light_note(ax, incident, azimuth=180):
    """States the light's direction at the right of the axes' title line."""
    text = f"θᵢ = {number(incident)}°"
    if float(azimuth) != 180:
        text += f", φᵢ = {number(azimuth)}°"
    ax.set_title(text, loc="right", fontsize="small")


# ---- labels as a paper writes them ----

MODEL_NAMES = {"lambert": "Lambert", "phong": "Phong", "cook-torrance": "Cook-Torrance",
               "oren-nayar": "Oren-Nayar", "ggx": "GGX", "blinn-phong": "Blinn-Phong",
               "ward": "Ward", "ashikhmin-shirley": "Ashikhmin-Shirley",
               "principled": "Principled"}
GREEK = {"alpha": "α", "beta": "β", "gamma": "γ", "delta": "δ", "eta": "η", "theta": "θ",
         "kappa": "κ", "lambda": "λ", "mu": "μ", "nu": "ν", "rho": "ρ", "sigma": "σ",
         "tau": "τ", "phi": "φ", "omega": "ω"}
SUBSCRIPTS = {"u": "ᵤ", "v": "ᵥ", "x": "ₓ", "y": "ᵧ", "i": "ᵢ", "o": "ₒ", "0": "₀", "1": "₁",
              "2": "₂"}


def symbol(name):
    """A parameter's name as a symbol: a Greek letter's name as the letter, a one-letter
    subscript after '_' as a subscript (alpha_u: αᵤ)."""
    head, _, tail = name.partition("_")
    head = GREEK.get(head, head)
    if tail:
        sub = "".join(SUBSCRIPTS.get(c, "") for c in tail)
        return head + (sub if len(sub) == len(tail) else "_" + tail)
    return head


def paper_label(model):
    """The model's name and each parameter that differs from its start, in their declared
    order, a group of parameters that share one name and one value (ggx's alpha_u and alpha_v)
    once under that name: "GGX, α = 0.2". A material without parameters keeps its own line."""
    declared = model.parameters
    if not declared:
        return model.parameter_line
    values = model.params
    # A start a model holds in single precision may come back a rounding away from its
    # declaration: a parameter differs when it is further than that from its start.
    differs = [p for p in declared
               if not math.isclose(values[p["name"]], p["start"], rel_tol=1e-6, abs_tol=1e-12)]
    name = MODEL_NAMES.get(model.name, model.name)
    parts, done = [], set()
    for p in differs:
        if p["name"] in done:
            continue
        shown = p["name"]
        for alias in p["aliases"]:
            group = [q for q in declared if alias in q["aliases"]]
            if len(group) > 1 and all(values[q["name"]] == values[p["name"]] for q in group):
                shown = alias
                done.update(q["name"] for q in group)
                break
        parts.append(f"{symbol(shown)} = {number(values[p['name']])}")
    return ", ".join([name] + parts)


# A parameter line longer than this many characters is shown on several lines of the legend,
# broken where its parameters are separated; more materials than IN_AXES_LEGEND put the legend
# beside the axes, where it covers no curve.
LEGEND_LINE = 60
IN_AXES_LEGEND = 4
# About the width of a character of the legend's small font, in inches.
LEGEND_CHARACTER = 0.065


def legend_text(label):
    """label broken onto lines of at most LEGEND_LINE characters at its "   " separators."""
    lines = []
    for part in label.split("   "):
        if lines and len(lines[-1]) + 3 + len(part) <= LEGEND_LINE:
            lines[-1] += "   " + part
        else:
            lines.append(part)
    return "\n".join(lines)


def legend(ax, grow):
    """The materials' legend: in the axes for a few, beside them for more; grow widens the
    figure by the legend's width when it stands beside the axes (for a figure made here)."""
    handles, labels = ax.get_legend_handles_labels()
    texts = [legend_text(label) for label in labels]
    if len(handles) <= IN_AXES_LEGEND:
        ax.legend(handles, texts, fontsize="small")
        return
    ax.legend(handles, texts, fontsize="small", loc="upper left", bbox_to_anchor=(1.02, 1.0),
              borderaxespad=0)
    if grow:
        longest = max(len(line) for text in texts for line in text.split("\n"))
        ax.figure.set_figwidth(ax.figure.get_figwidth() + LEGEND_CHARACTER * longest + 0.6)
