"""What every figure of lobescope.plot shares: its materials and their labels and styles, its
options checked as the program checks them, the values it shows and its value axis."""

import numpy as np
from matplotlib import ticker
from matplotlib.figure import Figure

import lobescope

LINE_STYLES = ("-", "--", "-.", ":")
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
        labels = [m.parameter_line for m in models]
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
        quantity += f" × {setting.scale:.4g}"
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
    """The i-th material's colour and line style."""
    return {"color": f"C{i % 10}", "linestyle": LINE_STYLES[i % len(LINE_STYLES)]}


def new_axes(ax, figsize=(6.4, 4.0), **subplot):
    if ax is not None:
        return ax.figure, ax
    fig = Figure(figsize=figsize, layout="constrained")
    return fig, fig.add_subplot(**subplot)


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
