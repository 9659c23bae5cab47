"""Figures of the views for papers and slides: matplotlib figures with honest axes.

Each function draws one view of one or more materials (a lobescope.Model: built-in, read from
a model file or measured; or a model name, at its start parameters) and returns the matplotlib
Figure, so that ``fig.savefig`` writes PDF, SVG or PNG at any resolution; given ``ax``, it draws
into that Axes and returns its figure.

- cut(materials, ...): fr along the vertical plane through the normal at ``cut`` degrees,
  by the signed polar angle theta_o (positive on the side away from the light at cut 0);
- cylinder(materials, ...): fr along the cone of outgoing directions at ``cone`` degrees from
  the normal, by the azimuth phi_o (the mirror side in the middle);
- disk(material, ...): the whole outgoing hemisphere in the equal-area projection, as an image
  with a colour bar;
- albedo(materials, ...): the directional albedo by the light's polar angle;
- lobe(material, ...): the 3D surface at distance fr from the origin in every direction;
- views(materials, ...): the cut, cylinder and disk laid out as the program's window is;
- sampler(material, ...): the chi-square check of the material's importance sampler: the
  histogram of its draws, the counts its pdf expects and their difference.
- halfdiff(materials, ...): fr along theta_h at a fixed theta_d above fr along theta_d at a
  fixed theta_h, both at a fixed phi_d (the half/difference angles);
- slice(material, ...): fr over theta_h x theta_d at a fixed phi_d, as an image;
- polar(materials, ...): the cut plane's values as radii against the outgoing angle.
- fit_errors(table, ...): a database's fits (lobescope.batch.fit): each material's error per
  model, the materials sorted by their best model's error.

The half/difference figures evaluate the pairs the program forms (lobescope.samples with
plot "halfdiff" and "slice"): the half vector leans by theta_h toward the light's azimuth,
fr is 0 where either direction lies under the horizon.

The light comes from ``incident`` degrees from the normal at ``azimuth`` degrees from the
surface's tangent (+x; default 180, the -x side), its direction the one the program forms
(lobescope.State.light); as in the program, the cut plane and the cone's azimuth are measured
from the plane of incidence, and the disk and the lobe turn with the light. Values are fr in
1/sr without a cosine factor, or weighted by one (``weight`` "cos-out": fr cos theta_o,
"cos-in": fr cos theta_i), times ``scale``: a number the program accepts, or "auto", the scale
at which the largest value the figure draws is 1 (the value axis then says the factor).
``log=True`` draws the values on a logarithmic axis with a tick at every decade, from the decade
above the peak down to the smallest value's decade but at most six decades (the span of the
program's log display); values below it lie along its floor. The options are checked as the
program checks its own (through lobescope.State), with its one-line messages, raised as
ValueError.

Sampling: by default each curve starts from a grid of 0.25 degrees and is refined where it
changes fast and around its peak, down to 0.001 degrees, so that the peak of a narrow lobe
(Phong's n = 10^4 and beyond) is drawn at its height. ``step`` in degrees samples a uniform grid
instead, as a table of that spacing would.

Figures are made for papers: ``width`` "column" (3.5 in, the default of the figures of one
panel), "page" (7 in, the default of views, sampler, halfdiff and fit_errors), a number of
inches in [1, 20], or "screen" (the larger size of a window, in matplotlib's own font size); the
height keeps the figure's proportions and the text is 8 pt. A saved file embeds its fonts as
TrueType (no Type 3 fonts) and an SVG keeps its text as text, whatever the caller's rcParams;
negative numbers take the minus sign (U+2212). The light's polar angle is stated at the right
of the title line.

Every material has its legend label: by default the model's name and each parameter that
differs from its start, in their declared order, as symbols ("GGX, α = 0.2", "Oren-Nayar, σ =
0.5"; a measured material its parameter line), unless ``labels`` gives others. Its colour comes
from Okabe and Ito's colour-blind-safe set, its line style (solid, dashed, dash-dot, dotted in
turn) and, from the fifth material on, a marker tell it apart in black and white too: no two of
the first 32 look alike. The legend stands in the axes for up to four materials and beside them
for more (a figure made here widens for it); a label longer than 60 characters is broken onto
several lines at its "   " separators. The figures of one material (disk, lobe, sampler,
slice) refuse a list of several with a ValueError ("disk takes one material; got 3").

From the command line: ``python3 -m lobescope.plot cut --model ggx --param alpha=0.2
--compare-model cook-torrance -o fig.pdf`` (``--help`` for every subcommand).
"""

import math
import os

import matplotlib
import numpy as np
from matplotlib import patheffects, ticker
from matplotlib.colors import LogNorm, Normalize

import lobescope
from lobescope import _plot_sampling as sampling
from lobescope import _plot_values as common

__all__ = ["cut", "cylinder", "disk", "albedo", "lobe", "views", "sampler", "halfdiff", "slice",
           "polar", "sphere", "fit_errors"]

DISK_CIRCLES = (20, 45, 60)


# ---- the plots of curves ----


def _cut_curves(mats, setting, step):
    def along(model):
        return lambda t: common.values(model, setting, sampling.turned(
            sampling.cut_directions(t, setting.cut), setting.azimuth))

    extra = (setting.incident, -setting.incident, 0.0)
    return [sampling.samples_along(along(m), -90.0, 90.0, step, extra) for m, _ in mats]


def _cylinder_curves(mats, setting, step):
    def along(model):
        return lambda p: common.values(model, setting, sampling.turned(
            sampling.cone_directions(p, setting.cone), setting.azimuth))

    return [sampling.samples_along(along(m), -180.0, 180.0, step, (0.0,)) for m, _ in mats]


def _draw_curves(ax, curves, labels, setting, grow):
    """Draws each (x, y) curve, y already scaled, in its style, the value axis and the legend
    (grow: the figure is this module's, and may widen for it)."""
    span = common.log_range(np.concatenate([y for _, y in curves])) if setting.log else None
    if span:
        ax.set_yscale("log")
        for i, ((x, y), label) in enumerate(zip(curves, labels)):
            ax.plot(x, np.clip(y, span[0], None), label=label, **common.style(i))
        ax.set_ylim(*span)
        common.decade_ticks(ax.yaxis)
    else:
        for i, ((x, y), label) in enumerate(zip(curves, labels)):
            ax.plot(x, y, label=label, **common.style(i))
        ax.set_ylim(bottom=0)
    ax.set_ylabel(common.value_label(setting))
    common.legend(ax, grow)


def _angle_axis(ax, lo, hi, every, label):
    ax.set_xlim(lo, hi)
    ax.xaxis.set_major_locator(ticker.MultipleLocator(every))
    ax.xaxis.set_major_formatter(common.angle_formatter())
    ax.set_xlabel(label)


def _plot_curves(ax, mats, setting, curves, angle_axis, grow):
    ys = common.scaled(setting, [y for _, y in curves])
    labels = [label for _, label in mats]
    _draw_curves(ax, [(x, y) for (x, _), y in zip(curves, ys)], labels, setting, grow)
    _angle_axis(ax, *angle_axis)


CUT_AXIS = (-90, 90, 30, r"$\theta_o$ (°)")
CYLINDER_AXIS = (-180, 180, 45, r"$\varphi_o$ (°)")


@common.figure_function("column")
def cut(materials, incident=30, cut=0, step=None, *, azimuth=180, labels=None, weight="none",
        log=False, scale=1, ax=None):
    """The cut-plane plot: fr along the vertical plane through the normal at ``cut`` degrees
    from the plane of incidence (in [-90, 90]), by the signed polar angle theta_o in
    [-90, 90]; at cut 0 the mirror direction stands at +incident.

    materials: a lobescope.Model or a list of them; labels: their legend labels (default each
    one's parameter line). step: None (adaptive, see the module's help) or degrees in
    [0.01, 90]. azimuth: the light's, degrees (the plane turns with it). weight, log, scale: see
    the module's help. Returns the Figure.
    """
    mats = common.materials(materials, labels)
    step = common.check_step(step)
    setting = common.setting([m for m, _ in mats], incident=incident, azimuth=azimuth, cut=cut,
                             weight=weight, log=log, scale=scale)
    grow = ax is None
    fig, ax = common.new_axes(ax)
    _plot_curves(ax, mats, setting, _cut_curves(mats, setting, step), CUT_AXIS, grow)
    common.light_note(ax, setting.incident, setting.azimuth)
    return fig


@common.figure_function("column")
def cylinder(materials, incident=30, cone=30, step=None, *, azimuth=180, labels=None,
             weight="none", log=False, scale=1, ax=None):
    """The cylinder plot: fr along the cone of outgoing directions at ``cone`` degrees from the
    normal (in [1, 90]), by the azimuth phi_o in [-180, 180]: the mirror side (azimuth 0) in the
    middle, the light's side at both ends.

    materials, labels, step, azimuth, weight, log, scale: as cut (phi_o is measured from the
    plane of incidence). Returns the Figure.
    """
    mats = common.materials(materials, labels)
    step = common.check_step(step)
    setting = common.setting([m for m, _ in mats], incident=incident, azimuth=azimuth,
                             cone=cone, weight=weight, log=log, scale=scale)
    grow = ax is None
    fig, ax = common.new_axes(ax)
    _plot_curves(ax, mats, setting, _cylinder_curves(mats, setting, step), CYLINDER_AXIS, grow)
    common.light_note(ax, setting.incident, setting.azimuth)
    return fig


# ---- the hemisphere disk ----


def _outlined():
    """Lines and text that stay visible on any colour of the map: a dark edge around them."""
    return [patheffects.withStroke(linewidth=2.5, foreground="black"), patheffects.Normal()]


def _disk_values(model, setting, resolution, lower=None):
    """The disk image of model (its lower half of lower, when given) before the scale, NaN
    outside the disk."""
    directions, inside = sampling.disk_directions(resolution)
    values = common.values(model, setting, directions)
    if lower is not None:
        bottom = np.arange(resolution) < resolution // 2
        values[bottom] = common.values(lower, setting, directions[bottom])
    return np.where(inside, values, np.nan)


def _colour_scale(values, setting):
    """An image's values and the norm of its colours: with log, the decades of the log axis
    (values below it on its floor), else from 0 to the peak. Returns (values, norm, span), span
    the log axis's (lowest, highest) or None."""
    span = common.log_range(values) if setting.log else None
    if span:
        norm = LogNorm(vmin=span[0], vmax=span[1], clip=True)
        return np.clip(values, span[0], None), norm, span
    peak = common.peak([values])
    return values, Normalize(vmin=0, vmax=peak if peak > 0 else 1), None


def _draw_disk(ax, values, setting, halves):
    """The disk image, already scaled, into ax with its colour bar and guides."""
    values, norm, span = _colour_scale(values, setting)
    r = sampling.DISK_RADIUS
    image = ax.imshow(np.ma.masked_invalid(values), origin="lower", extent=(-r, r, -r, r),
                      norm=norm, interpolation="nearest")
    bar = ax.figure.colorbar(image, ax=ax, shrink=0.8)
    bar.set_label(common.value_label(setting))
    if span:
        common.decade_ticks(bar.ax.yaxis)
    _disk_guides(ax, setting, halves)


def _disk_guides(ax, setting, halves):
    """The angle circles, the rim, the light and mirror directions and the disk's ruler."""
    t = np.linspace(0, 2 * np.pi, 361)
    for theta in DISK_CIRCLES:
        rho = sampling.disk_radius_of(theta)
        ax.plot(rho * np.cos(t), rho * np.sin(t), color="white", linewidth=0.8,
                linestyle="--", path_effects=_outlined())
    r = sampling.DISK_RADIUS
    ax.plot(r * np.cos(t), r * np.sin(t), color="black", linewidth=1.5)
    if halves:
        ax.plot([-r, r], [0, 0], color="white", linewidth=0.8, path_effects=_outlined())
        for y, text in ((0.8, "A"), (-0.8, "B")):
            ax.text(-1.1, y, text, color="white", path_effects=_outlined(), ha="center",
                    va="center")
    rho = sampling.disk_radius_of(setting.incident)
    marker = {"linestyle": "none", "markersize": 7, "markerfacecolor": "none",
              "markeredgecolor": "white", "path_effects": _outlined()}
    # The disk is the surface's own: the light and its mirror stand at the light's azimuth.
    if setting.azimuth == 180:
        light = (-rho, 0.0)
    else:
        a = np.radians(setting.azimuth)
        light = (rho * np.cos(a), rho * np.sin(a))
    ax.plot([light[0]], [light[1]], marker="o", label="light", **marker)
    ax.plot([-light[0]], [-light[1]], marker="X", label="mirror", **marker)
    # The horizontal diameter as a ruler below the disk: each angle's tick stands where its
    # circle meets the diameter, so the circles are labelled outside the disk.
    angles = (90,) + DISK_CIRCLES[::-1] + (0,) + DISK_CIRCLES + (90,)
    signs = (-1,) * (len(DISK_CIRCLES) + 1) + (0,) + (1,) * (len(DISK_CIRCLES) + 1)
    ax.set_xticks([s * sampling.disk_radius_of(a) for s, a in zip(signs, angles)])
    ax.set_xticklabels([f"{a:g}" for a in angles])
    ax.set_xlabel(r"$\theta_o$ (°) on the diameter $\varphi_o$ = 180° | 0°")
    ax.set_yticks([])
    for side in ("left", "right", "top"):
        ax.spines[side].set_visible(False)
    ax.set_xlim(-r * 1.02, r * 1.02)
    ax.set_ylim(-r * 1.02, r * 1.02)
    ax.set_aspect("equal")
    ax.text(0, r * 1.04, r"$\varphi_o$ = 90°", ha="center", va="bottom", fontsize="small")
    ax.legend(loc="lower right", fontsize="small", framealpha=0.9, bbox_to_anchor=(1.0, -0.02))


@common.figure_function("column")
def disk(material, incident=30, resolution=401, *, azimuth=180, compare=None, weight="none",
         log=False, scale=1, ax=None):
    """The hemisphere disk: every outgoing direction in Lambert's azimuthal equal-area
    projection (equal solid angles cover equal areas; theta_o lies 2 sin(theta_o / 2) from the
    centre, the horizon on the rim), as an image with a colour bar, the 20, 45 and 60 degree
    circles dashed and labelled on the ruler below the disk, the light (circle) and mirror
    (cross) directions. Azimuth 0, the mirror side, is to the right, 90 at the top.

    material: a lobescope.Model; compare: a second one shown in the lower half, as the
    program's window does. resolution: cells across the diameter, in [1, 1000]. azimuth: the
    light's (the disk is the surface's: the lobe and the marks turn with the light). weight,
    log, scale: see the module's help. Returns the Figure.
    """
    model, _ = common.one_material(material, "disk")
    if compare is not None:
        compare, _ = common.one_material(compare, "disk")
    resolution = common.check_resolution(resolution)
    setting = common.setting([model], incident=incident, azimuth=azimuth, weight=weight,
                             log=log, scale=scale)
    fig, ax = common.new_axes(ax, figsize=(5.6, 4.6))
    (values,) = common.scaled(setting, [_disk_values(model, setting, resolution, compare)])
    _draw_disk(ax, values, setting, compare is not None)
    common.light_note(ax, setting.incident, setting.azimuth)
    return fig


# ---- the albedo and the lobe ----


@common.figure_function("column")
def albedo(materials, theta=None, *, azimuth=180, labels=None, ax=None):
    """The directional albedo (the share of the incident light reflected into the whole
    hemisphere) by the light's polar angle theta_i: ``theta`` degrees (default 0 to 90 by 1),
    the light at ``azimuth`` degrees, each value to 1e-4 as Model.albedo computes it. The albedo
    is the material's own: it takes no weight, scale or log. Returns the Figure.
    """
    mats = common.materials(materials, labels)
    theta = np.arange(0.0, 90.5, 1.0) if theta is None else np.asarray(theta, dtype=np.float64)
    if theta.ndim != 1 or theta.size < 2:
        raise ValueError("theta: expected a one-dimensional array of two or more angles in "
                         "degrees, in [0, 90]")
    grow = ax is None
    fig, ax = common.new_axes(ax)
    for i, (model, label) in enumerate(mats):
        rho = np.asarray(model.albedo(theta, azimuth=azimuth), dtype=np.float64)
        ax.plot(theta, rho, label=label, **common.style(i))
    ax.set_ylim(bottom=0)
    _angle_axis(ax, 0, 90, 15, r"$\theta_i$ (°)")
    ax.set_xlim(float(theta.min()), float(theta.max()))
    ax.set_ylabel("directional albedo (no unit)")
    if float(azimuth) != 180:
        ax.set_title(f"φᵢ = {common.number(azimuth)}°", loc="right", fontsize="small")
    common.legend(ax, grow)
    return fig


@common.figure_function("column")
def lobe(material, incident=30, *, azimuth=180, weight="none", log=False, scale=1, ax=None):
    """The lobe in 3D: the surface at distance fr (weighted, times the scale) from the origin
    in every outgoing direction above the surface, coloured by that value, over the surface
    (grey) with the light (gold) and mirror (red) directions. The directions are sampled finest
    around the mirror direction, so that a narrow lobe keeps its tip; the light at ``azimuth``
    degrees (180: the -x side). With log the distance is
    the number of decades above the log axis's floor. ax, when given, must be a 3D Axes.
    Returns the Figure.
    """
    model, label = common.one_material(material, "lobe")
    setting = common.setting([model], incident=incident, azimuth=azimuth, weight=weight,
                             log=log, scale=scale)
    if ax is not None and getattr(ax, "name", "") != "3d":
        raise ValueError("ax: the lobe needs a 3D Axes (projection='3d')")
    fig, ax = common.new_axes(ax, figsize=(6.4, 4.8), projection="3d")
    mirror = sampling.mirror_direction(setting.light)
    # The grid's cells below the surface fold onto the horizon, where fr is evaluated exactly:
    # the lobe's rim runs along the surface instead of a saw-tooth through the cells across it.
    directions = sampling.onto_surface(sampling.lobe_directions(mirror))
    above = np.linalg.norm(directions, axis=-1) > 0
    values = common.values(model, setting, np.where(above[..., None], directions, mirror))
    (values,) = common.scaled(setting, [np.where(above & np.isfinite(values), values, 0.0)])
    span = common.log_range(values) if setting.log else None
    if span:
        radius = np.where(above, np.log10(np.clip(values, span[0], None) / span[0]), 0.0)
        norm = LogNorm(vmin=span[0], vmax=span[1], clip=True)
        unit = f"decades above {span[0]:g} 1/sr"
    else:
        radius = values
        peak = common.peak([values])
        norm = Normalize(vmin=0, vmax=peak if peak > 0 else 1)
        unit = "1/sr"
    cmap = matplotlib.colormaps[matplotlib.rcParams["image.cmap"]]
    points = radius[..., None] * directions
    ax.plot_surface(points[..., 0], points[..., 1], points[..., 2],
                    facecolors=cmap(norm(np.maximum(values, norm.vmin))), rstride=1, cstride=1,
                    linewidth=0, antialiased=False, shade=True)
    extent = max(float(np.abs(points).max()), 1e-12)
    ax.plot_surface(*np.meshgrid([-extent, extent], [-extent, extent]), np.zeros((2, 2)),
                    color="0.7", alpha=0.4)
    for d, colour in ((setting.light, "gold"), (mirror, "red")):
        ax.plot(*np.outer([0, extent], d).T, color=colour, linewidth=1.5)
    ax.set_xlim(-extent, extent)
    ax.set_ylim(-extent, extent)
    ax.set_zlim(0, extent)
    ax.set_box_aspect((2, 2, 1))
    ax.set_xlabel(f"x ({unit})")
    ax.set_ylabel(f"y ({unit})")
    ax.set_zlabel(f"z ({unit})")
    turn = "" if setting.azimuth == 180 else f", φᵢ = {common.number(setting.azimuth)}°"
    ax.set_title(f"{label}, θᵢ = {common.number(setting.incident)}°{turn}", fontsize="small")
    return fig


# ---- the window's layout ----


@common.figure_function("page")
def views(materials, incident=30, cut=0, cone=30, step=None, resolution=201, *, azimuth=180,
          labels=None, weight="none", log=False, scale=1, figure=None):
    """The cut plot above the cylinder plot on the left and the disk on the right, as the
    program's window lays them out, with its marks: in the cut plot dotted lines where the cone
    crosses the plane (+-cone), in the cylinder plot where the cut plane crosses the cone. The
    disk shows the first material; with exactly two, its lower half shows the second, as the
    window's does. One scale holds for the three ("auto": the largest value of any is 1). The
    arguments are those of cut, cylinder and disk; being three Axes, it draws into a new Figure
    or the empty ``figure`` given (a Figure or a SubFigure of one). Returns the figure.
    """
    mats = common.materials(materials, labels)
    step = common.check_step(step)
    resolution = common.check_resolution(resolution)
    setting = common.setting([m for m, _ in mats], incident=incident, azimuth=azimuth, cut=cut,
                             cone=cone, weight=weight, log=log, scale=scale)
    lower = mats[1][0] if len(mats) == 2 else None
    cuts = _cut_curves(mats, setting, step)
    cones = _cylinder_curves(mats, setting, step)
    image = _disk_values(mats[0][0], setting, resolution, lower)
    raw = [y for _, y in cuts] + [y for _, y in cones] + [image]
    scaled = common.scaled(setting, raw)
    n = len(mats)
    cuts = [(x, y) for (x, _), y in zip(cuts, scaled[:n])]
    cones = [(x, y) for (x, _), y in zip(cones, scaled[n : 2 * n])]

    fig = common.new_figure((11.0, 5.0)) if figure is None else figure
    grid = fig.add_gridspec(2, 2, width_ratios=(1.3, 1.0))
    ax_cut = fig.add_subplot(grid[0, 0])
    ax_cylinder = fig.add_subplot(grid[1, 0])
    ax_disk = fig.add_subplot(grid[:, 1])
    labels = [label for _, label in mats]
    _draw_curves(ax_cut, cuts, labels, setting, figure is None)
    _angle_axis(ax_cut, *CUT_AXIS)
    _draw_curves(ax_cylinder, cones, labels, setting, False)
    _angle_axis(ax_cylinder, *CYLINDER_AXIS)
    ax_cylinder.get_legend().remove()
    common.light_note(ax_cut, setting.incident, setting.azimuth)
    marks = {"color": "0.4", "linestyle": ":", "linewidth": 0.8}
    for x in (-setting.cone, setting.cone):
        ax_cut.axvline(x, **marks)
    for x in (setting.cut, setting.cut - 180 if setting.cut > 0 else setting.cut + 180):
        ax_cylinder.axvline(x, **marks)
    _draw_disk(ax_disk, scaled[-1], setting, lower is not None)
    return fig


# ---- a database's fits ----

FIT_ERROR_MARKERS = ("o", "s", "^", "D", "v", "P", "X", "*")


def _fit_rows(table):
    """The rows of a table of lobescope.batch.fit as dicts: a pandas DataFrame, a sequence of
    mappings, or the path of the CSV it wrote."""
    if isinstance(table, (str, os.PathLike)):
        import csv

        with open(table, newline="") as f:
            return list(csv.DictReader(f))
    if hasattr(table, "to_dict"):
        return table.to_dict("records")
    return [dict(r) for r in table]


def _error_value(text):
    try:
        v = float(text)
    except (TypeError, ValueError):
        return math.nan
    return v if math.isfinite(v) else math.nan


@common.figure_function("page")
def fit_errors(table, metric="cos", error="relative", channel=None, *, labels=None, log=True,
               ax=None):
    """The error of every material's fit to each model of a table of lobescope.batch.fit (the
    DataFrame, or the path of its CSV): a point per material and model, the materials along the
    horizontal axis sorted by their best model's error, lowest first, so that where a model
    falls behind the others shows at a glance. ``metric`` 'cos' or 'log' and ``error``
    'relative' (the rms of the residuals over the target's own, comparable across materials)
    or 'rms' choose the column; ``channel`` the rows of one channel, needed when the table
    has several. Only the fits with status ok are drawn: a failed one is a gap, and a material
    without any is left out; on the logarithmic axis an exact fit (error 0) lies on the floor,
    the decade below the least error. The legend runs from the model with the least median
    error to the one with the most. ``labels`` {file: label} names the materials (default:
    the file's name without its folder and extension). ``log``: a logarithmic error axis.
    Returns the Figure.
    """
    if metric not in ("cos", "log"):
        raise ValueError(f"metric '{metric}': expected one of cos|log")
    if error not in ("relative", "rms"):
        raise ValueError(f"error '{error}': expected one of relative|rms")
    column = f"{metric}_{error}"
    rows = _fit_rows(table)
    if rows and any(k not in rows[0] for k in ("file", "model", "channel", "status", column)):
        raise ValueError(f"table: expected the columns file, model, channel, status and {column} "
                         "of lobescope.batch.fit")
    channels = list(dict.fromkeys(r["channel"] for r in rows))
    if channel is None:
        if len(channels) > 1:
            raise ValueError(f"channel: the table has the channels {'|'.join(channels)}; choose "
                             "one")
    elif channel not in channels:
        raise ValueError(f"channel '{channel}': the table has {'|'.join(channels) or 'no rows'}")
    errors = {}  # {file: {model: error}}
    models = []
    for r in rows:
        if channel is not None and r["channel"] != channel:
            continue
        if r["model"] not in models:
            models.append(r["model"])
        value = _error_value(r[column]) if r["status"] == "ok" else math.nan
        if not math.isnan(value):
            errors.setdefault(r["file"], {})[r["model"]] = value
    if not errors:
        raise ValueError(f"table: no fit with status ok and a value of {column} to draw")
    files = sorted(errors, key=lambda f: (min(errors[f].values()), f))
    names = labels or {}
    ticks = [str(names.get(f, os.path.splitext(os.path.basename(f))[0])) for f in files]
    # The legend from the best model overall to the worst, by the median of its errors.
    drawn = [m for m in models if any(m in errors[f] for f in files)]
    models = sorted(drawn, key=lambda m: float(np.median(
        [errors[f][m] for f in files if m in errors[f]])))
    floor = None
    if log:
        positive = [v for e in errors.values() for v in e.values() if v > 0]
        # An exact fit, error 0, lies on the axis's floor, the decade below the least error.
        floor = 10.0 ** (math.floor(math.log10(min(positive))) - 1) if positive else 1e-12

    grow = ax is None
    fig, ax = common.new_axes(ax, figsize=(max(6.4, 1.5 + 0.22 * len(files)), 4.0))
    x = np.arange(len(files))
    for i, model in enumerate(models):
        y = np.array([errors[f].get(model, math.nan) for f in files])
        if floor is not None:
            y = np.where(y <= 0, floor, y)
        label = os.path.basename(model) if model.endswith(".lbm") else model
        # The material's colour and line style, with a marker at every material of its own.
        style = common.style(i)
        style.pop("markevery", None)
        style.update(marker=FIT_ERROR_MARKERS[i % len(FIT_ERROR_MARKERS)], markersize=4,
                     linewidth=0.8)
        ax.plot(x, y, label=label, **style)
    if log:
        ax.set_yscale("log")
        ax.set_ylim(bottom=floor / 1.5)
    else:
        ax.set_ylim(bottom=0)
    ax.set_xticks(x, ticks, rotation=90, fontsize="small")
    ax.set_xlim(-0.5, len(files) - 0.5)
    ax.set_xlabel("material, by its best model's error")
    what = ("relative rms error" if error == "relative" else
            "rms error" + (" (1/sr)" if metric == "cos" else ""))
    ax.set_ylabel(f"{metric} fit: {what}")
    common.legend(ax, grow)
    return fig

if __name__ == "__main__":
    import sys

    from lobescope import _plot_cli

    sys.exit(_plot_cli.main(sys.argv[1:]))


# ---- the sampler's check ----


@common.figure_function("page")
def sampler(material, incident=30, azimuth=180, *, samples=1000000, seed=1, check=None):
    """The chi-square check of the material's importance sampler for the light at ``incident``
    degrees from the normal and ``azimuth`` degrees from the tangent, as Model.check_sampler
    makes it (``samples`` draws from ``seed``), or the dict ``check`` it made: three panels over
    the whole sphere of outgoing directions, phi_o across and cos theta_o up (the horizon
    dashed), the draws counted in each cell and the counts the pdf expects there on one colour
    scale, and (draws - expected) / sqrt(expected) from -4 to 4; cells expected below 5, pooled
    by the test, are grey there. The title gives the statistic, its degrees of freedom, the
    p-value and the verdict. Returns the Figure.
    """
    model, label = common.one_material(material, "sampler")
    if check is None:
        check = model.check_sampler(incident, azimuth, samples=samples, seed=seed)
    counts = np.asarray(check["counts"], dtype=np.float64)
    expected = np.asarray(check["expected"], dtype=np.float64)
    with np.errstate(divide="ignore", invalid="ignore"):
        residual = np.where(expected >= 5, (counts - expected) / np.sqrt(expected), np.nan)
    fig = common.new_figure((13.0, 4.6))
    axes = fig.subplots(1, 3, sharey=True)
    extent = (0, 360, -1, 1)
    top = max(float(counts.max()), float(expected.max()), 1.0)
    shown = {"origin": "lower", "extent": extent, "aspect": "auto", "interpolation": "nearest"}
    image = axes[0].imshow(counts, cmap="viridis", norm=Normalize(0, top), **shown)
    axes[1].imshow(expected, cmap="viridis", norm=Normalize(0, top), **shown)
    fig.colorbar(image, ax=axes[:2], label="draws in the cell", shrink=0.9)
    diverging = matplotlib.colormaps["RdBu_r"].with_extremes(bad="0.6")
    difference = axes[2].imshow(residual, cmap=diverging, norm=Normalize(-4, 4), **shown)
    fig.colorbar(difference, ax=axes[2], label="(draws − expected) / sqrt(expected)", shrink=0.9)
    titles = ("draws", "expected: N x pdf over the cell", "difference")
    for ax, title in zip(axes, titles):
        ax.set_title(title)
        ax.axhline(0, color="black", linestyle="--", linewidth=0.8)
        ax.set_xlabel(r"$\phi_o$ (°)")
        ax.xaxis.set_major_locator(ticker.MultipleLocator(90))
    axes[0].set_ylabel(r"$\cos\theta_o$")
    verdict = "pass" if check["passes"] else "fail"
    fig.suptitle(f"{label}   theta_i {check['theta_deg']:g}, azimuth {check['azimuth_deg']:g}: "
                 f"chi2 {check['chi2']:.6g} over {check['dof']} dof, p-value "
                 f"{check['p_value']:.3g} ({verdict}); efficiency {check['efficiency']:.3g}",
                 fontsize="medium")
    return fig


# ---- the half/difference views and the polar plot ----


def _table_values(model, plot, weight, step=None, cells=None, **options):
    """The program's table of plot for one material at scale 1, and its shown column (weighted
    as asked) in float64."""
    state = lobescope.State(model=model, weight=weight, **options)
    extra = {"step": step} if step is not None else {}
    if cells is not None:
        extra["cells"] = cells
    t = lobescope.samples(state, plot, **extra)
    column = "value" if weight == "none" else "value_" + weight.replace("-", "_")
    return t, np.asarray(t[column], dtype=np.float64)


def _axes_pair(ax, figsize):
    if ax is not None:
        axes = list(ax)
        if len(axes) != 2:
            raise ValueError("ax: expected two Axes, the theta_h plot's and the theta_d plot's")
        return axes[0].figure, axes
    fig = common.new_figure(figsize)
    return fig, [fig.add_subplot(2, 1, 1), fig.add_subplot(2, 1, 2)]


HALF_AXIS_TICK = 10
# The program's table holds the theta_h curve's rows, then as many of the theta_d curve's.
HALF_ROWS = 91


@common.figure_function("page")
def halfdiff(materials, theta_d=45, theta_h=0, phi_d=90, *, azimuth=180, labels=None,
             weight="none", log=False, scale=1, ax=None):
    """The theta_h plot (fr by theta_h from 0 to 90 at difference angle ``theta_d``) above the
    theta_d plot (fr by theta_d at half angle ``theta_h``), both at difference azimuth
    ``phi_d`` (in [0, 180]); the pairs are those of the module's help.

    materials, labels, weight, log, scale: as cut; azimuth: the light's, about which the pairs
    turn (as the program turns them). ax: None, or two Axes (the theta_h plot's, then the
    theta_d plot's). Returns the Figure.
    """
    mats = common.materials(materials, labels)
    angles = {"theta_d": theta_d, "theta_h": theta_h, "phi_d": phi_d, "azimuth": azimuth}
    setting = common.setting([m for m, _ in mats], weight=weight, log=log, scale=scale,
                             **angles)
    grow = ax is None
    fig, axes = _axes_pair(ax, (6.4, 6.4))
    rows = HALF_ROWS
    tables = [_table_values(m, "halfdiff", weight, **angles) for m, _ in mats]
    ys = common.scaled(setting, [v for _, v in tables])
    names = [label for _, label in mats]
    t0 = tables[0][0]
    along_h = [(np.asarray(t0["theta_h_deg"][:rows], np.float64), y[:rows]) for y in ys]
    along_d = [(np.asarray(t0["theta_d_deg"][rows:], np.float64), y[rows:]) for y in ys]
    _draw_curves(axes[0], along_h, names, setting, grow)
    _angle_axis(axes[0], 0, 90, HALF_AXIS_TICK, r"$\theta_h$ (°)")
    axes[0].set_title(rf"$\theta_d$ = {common.number(theta_d)}°, "
                      rf"$\varphi_d$ = {common.number(phi_d)}°",
                      fontsize="small")
    _draw_curves(axes[1], along_d, names, setting, False)
    _angle_axis(axes[1], 0, 90, HALF_AXIS_TICK, r"$\theta_d$ (°)")
    axes[1].set_title(rf"$\theta_h$ = {common.number(theta_h)}°, "
                      rf"$\varphi_d$ = {common.number(phi_d)}°",
                      fontsize="small")
    axes[1].get_legend().remove()
    return fig


SLICE_COLOURS = {"grey": "gray", "viridis": "viridis"}


@common.figure_function("column")
def slice(material, phi_d=90, *, azimuth=180, compare=None, theta_h_axis="sqrt",
          colormap="grey", cells=90, weight="none", log=False, scale=1, ax=None):
    """fr over theta_h (across) x theta_d (up), each from 0 to 90, at difference azimuth
    ``phi_d``, as an image with a colour bar. theta_h_axis: "sqrt" (a measured table's spacing,
    theta_h = 90 u^2 a fraction u across, finer near the normal) or "linear"; colormap: "grey"
    or "viridis"; cells: across each axis, in [1, 1000].

    material: a lobescope.Model; compare: a second one shown below the diagonal (A above it),
    as the program's window does. azimuth: the light's, about which the pairs turn. weight, log,
    scale: see the module's help. Returns the Figure.
    """
    model, _ = common.one_material(material, "slice")
    if compare is not None:
        compare, _ = common.one_material(compare, "slice")
    cells = common.check_resolution(cells)
    options = {"phi_d": phi_d, "theta_h_axis": theta_h_axis, "colormap": colormap,
               "azimuth": azimuth}
    setting = common.setting([model], weight=weight, log=log, scale=scale, **options)
    fig, ax = common.new_axes(ax, figsize=(5.6, 4.6))
    arrays = [_table_values(model, "slice", weight, cells=cells, **options)[1]]
    if compare is not None:
        arrays.append(_table_values(compare, "slice", weight, cells=cells, **options)[1])
    arrays = [a.reshape(cells, cells) for a in common.scaled(setting, arrays)]
    values = arrays[0]
    if compare is not None:
        below = np.arange(cells)[:, None] < np.arange(cells)[None, :]
        values = np.where(below, arrays[1], arrays[0])
    values, norm, span = _colour_scale(values, setting)
    image = ax.imshow(values, origin="lower", extent=(0, 1, 0, 90), aspect="auto", norm=norm,
                      interpolation="nearest", cmap=SLICE_COLOURS[colormap])
    bar = fig.colorbar(image, ax=ax, shrink=0.9)
    bar.set_label(common.value_label(setting))
    if span:
        common.decade_ticks(bar.ax.yaxis)
    ticks = [0, 5, 10, 20, 40, 60, 90] if theta_h_axis == "sqrt" else list(range(0, 91, 15))
    ax.set_xticks([np.sqrt(a / 90) if theta_h_axis == "sqrt" else a / 90 for a in ticks])
    ax.set_xticklabels([f"{a:g}" for a in ticks])
    spacing = "sqrt spacing" if theta_h_axis == "sqrt" else "linear"
    ax.set_xlabel(rf"$\theta_h$ (°), {spacing}")
    ax.set_ylabel(r"$\theta_d$ (°)")
    ax.yaxis.set_major_locator(ticker.MultipleLocator(15))
    ax.set_title(rf"$\varphi_d$ = {common.number(phi_d)}°", fontsize="small")
    if compare is not None:
        ax.plot([0, 1], [0, 90], color="white", linewidth=0.8, path_effects=_outlined())
        ax.text(0.06, 84, "A", color="white", path_effects=_outlined(), ha="center",
                va="center")
        ax.text(0.94, 6, "B", color="white", path_effects=_outlined(), ha="center",
                va="center")
    return fig


POLAR_STEP = 0.25


@common.figure_function("column")
def polar(materials, incident=30, cut=0, step=None, *, azimuth=180, labels=None, weight="none",
          log=False, scale=1, ax=None):
    """The cut plane as a polar plot: fr (weighted as asked) as the radius against the signed
    outgoing angle theta_o in the vertical plane at ``cut`` degrees from the plane of incidence,
    0 along the normal, positive to the right (away from the light at cut 0); the light's and
    the mirror's polar angles drawn as rays, the rings labelled with their values (with log,
    decades from the floor of the log axis, radius log10(value / floor)).

    materials, labels, azimuth, weight, log, scale: as cut; step: degrees between samples in
    [0.01, 90] (default 0.25). ax: None, or an Axes of projection "polar". Returns the Figure.
    """
    mats = common.materials(materials, labels)
    step = common.check_step(step)
    setting = common.setting([m for m, _ in mats], incident=incident, azimuth=azimuth, cut=cut,
                             weight=weight, log=log, scale=scale)
    if ax is None:
        fig = common.new_figure((6.4, 4.0))
        ax = fig.add_subplot(projection="polar")
        grow = True
    else:
        fig, grow = ax.figure, False
    tables = [_table_values(m, "polar", weight, step=step or POLAR_STEP, incident=incident,
                            azimuth=azimuth, cut=cut) for m, _ in mats]
    ys = common.scaled(setting, [v for _, v in tables])
    angle = np.radians(np.asarray(tables[0][0]["angle_deg"], dtype=np.float64))
    ax.set_theta_zero_location("N")
    ax.set_theta_direction(-1)
    ax.set_thetamin(-90)
    ax.set_thetamax(90)
    span = common.log_range(np.concatenate(ys)) if setting.log else None
    for i, (y, (_, label)) in enumerate(zip(ys, mats)):
        r = np.log10(np.clip(y, span[0], None) / span[0]) if span else y
        ax.plot(angle, r, label=label, **common.style(i))
    top = np.log10(span[1] / span[0]) if span else max(common.peak(ys), 1e-30) * 1.05
    ax.set_rlim(0, top)
    if span:
        decades = np.arange(1, int(round(top)) + 1)
        ax.set_rticks(decades)
        ax.set_yticklabels([common.number(span[0] * 10.0**k) for k in decades])
    for theta, colour, name in ((-incident, "goldenrod", "light"), (incident, "red", "mirror")):
        ax.plot([np.radians(theta)] * 2, [0, top], color=colour, linewidth=1.2, label=name)
    ax.set_xlabel(common.value_label(setting) + f", cut plane {common.number(cut)}°")
    common.light_note(ax, incident, azimuth)
    # Beside the half disk, whose upper corners a legend inside the axes would cover.
    handles, names = ax.get_legend_handles_labels()
    ax.legend(handles, [common.legend_text(n) for n in names], fontsize="small",
              loc="upper left", bbox_to_anchor=(1.0, 1.0), borderaxespad=0)
    if grow:
        fig.set_figwidth(fig.get_figwidth() + 2.5)
    return fig


# ---- the lit sphere ----


def _srgb(linear):
    """Clamped to [0, 1], then the sRGB transfer curve: the program's tone mapping."""
    v = np.clip(np.nan_to_num(linear, nan=0.0), 0, 1)
    return np.where(v <= 0.0031308, 12.92 * v, 1.055 * np.power(v, 1 / 2.4) - 0.055)


def _sphere_image(table, suffix, cells):
    """The tone-mapped RGB image (cells x cells x 3, rows from the bottom) of one material's
    columns, white off the sphere as in the program's window."""
    names = ["value" + suffix] if ("value" + suffix) in table else [
        "value_" + c + suffix for c in "rgb"]
    image = np.ones((cells, cells, 3))
    px = np.asarray(table["px"], dtype=np.float64)
    py = np.asarray(table["py"], dtype=np.float64)
    i = np.rint((px + 1) * cells / 2 - 0.5).astype(int)
    j = np.rint((py + 1) * cells / 2 - 0.5).astype(int)
    for c in range(3):
        values = np.asarray(table[names[c if len(names) == 3 else 0]], dtype=np.float64)
        image[j, i, c] = _srgb(values)
    return image


@common.figure_function("column")
def sphere(material, incident=30, azimuth=180, exposure=0, *, compare=None, cells=256,
           environment=None, env_rotate=0, spp=64, seed=1, ax=None):
    """A unit sphere of the material seen along its pole, lit by the point light at
    ``incident`` and ``azimuth`` (degrees, a direction in the camera's frame: incidence 0 is the
    viewer's own direction, azimuth 0 lights it from the right), its radiance times
    2^``exposure`` tone-mapped to sRGB: a measured model in its colours, any other in grey.
    cells: pixels across the sphere, in [1, 2048].

    environment: what lights it in place of the point light, as lobescope.State takes it
    ('default', 'constant:L' or a .hdr or .exr path; None or 'none' the point light), turned
    by ``env_rotate`` degrees about the vertical, the estimate after ``spp`` samples a pixel
    with random numbers keyed by ``seed``: the picture lobescope-cli render draws.

    material: a lobescope.Model; compare: a second one shown to its right, as the program's
    window does. Returns the Figure.
    """
    model, _ = common.one_material(material, "sphere")
    if compare is not None:
        compare, _ = common.one_material(compare, "sphere")
    if isinstance(cells, bool) or not isinstance(cells, (int, np.integer)) or not (
            1 <= cells <= 2048):
        raise ValueError(f"cells {cells!r}: expected a whole number in [1, 2048]")
    options = {"incident": incident, "azimuth": azimuth, "exposure": exposure}
    lit = environment is not None and environment != "none"
    if lit:
        options.update(environment=environment, env_rotate=env_rotate, spp=spp, seed=seed)
    state = lobescope.State(model=model, compare=compare, **options)
    table = lobescope.samples(state, "sphere", cells=int(cells))
    suffixes = [""] if compare is None else ["_a", "_b"]
    images = [_sphere_image(table, suffix, int(cells)) for suffix in suffixes]
    fig, ax = common.new_axes(ax, figsize=(4.4 * len(images), 4.6))
    ax.imshow(np.concatenate(images, axis=1), origin="lower", interpolation="nearest",
              extent=(0, 2 * len(images), -1, 1))
    ax.set_axis_off()
    if compare is not None:
        ax.text(1, -1.05, "A", ha="center", va="top")
        ax.text(3, -1.05, "B", ha="center", va="top")
    if lit:
        name = os.path.basename(os.fspath(environment))
        ax.set_title(f"environment {name}, turned {float(env_rotate):g}°, {int(spp)} samples, "
                     f"exposure {float(exposure):g} EV", fontsize="small")
    else:
        ax.set_title(f"incident {float(incident):g}°, azimuth {float(azimuth):g}°, "
                     f"exposure {float(exposure):g} EV", fontsize="small")
    return fig
