"""The directions the figures evaluate a material in, and how finely they sample it.

Conventions, the module's own (see lobescope.Model.fr): the normal is +z, both directions
point away from the surface, wi toward the light and wo toward the viewer, and fr is in 1/sr
with no cosine factor. The light lies in the plane of azimuth 180 degrees (the -x side), as in
every view of the program, so its mirror direction has azimuth 0.

- Cut plane: the vertical plane through the normal turned by ``cut`` degrees from +x. A signed
  polar angle theta_o > 0 lies at azimuth ``cut`` (the side away from the light when cut is 0,
  where the mirror direction stands at +theta_i), theta_o < 0 at azimuth ``cut + 180``.
- Cone: the outgoing directions at polar angle ``cone``, by azimuth phi_o in [-180, 180]; the
  mirror side is at the centre, the light's side at both ends.
- Disk: Lambert's azimuthal equal-area projection of the outgoing hemisphere: a direction at
  polar angle theta lies 2 sin(theta / 2) from the centre, the horizon on the circle of radius
  sqrt(2), azimuth 0 to the right.
"""

import numpy as np

DISK_RADIUS = np.sqrt(2.0)

# The finest spacing the refinement goes down to, in degrees: a Phong lobe of n = 10^6 is about
# 0.06 degrees wide, so its peak lies within 1e-6 of the sample nearest to it.
FINEST_STEP = 1e-3
# The base spacing of the adaptive sampling, in degrees, and the share of the curve's span of
# values by which two neighbouring samples may differ before the interval between them is
# halved. With 0.5 %, a smooth peak is reached to a small fraction of 1 % of its height.
BASE_STEP = 0.25
VALUE_TOLERANCE = 0.005


def light_direction(incident_deg):
    """The unit direction toward the light at incident_deg from the normal, azimuth 180."""
    t = np.radians(incident_deg)
    return np.array([-np.sin(t), 0.0, np.cos(t)])


def mirror_direction(light):
    """light mirrored about the normal: the direction of specular reflection."""
    return np.array([-light[0], -light[1], light[2]])


def turned(directions, azimuth_deg):
    """Directions laid out for the light at azimuth 180 turned about the normal with the light
    to azimuth_deg: the planes and cones are measured from the plane of incidence. At 180 the
    directions themselves, to the bit."""
    if azimuth_deg == 180:
        return directions
    d = np.radians(azimuth_deg - 180.0)
    c, s = np.cos(d), np.sin(d)
    x, y = directions[..., 0], directions[..., 1]
    return np.stack([c * x - s * y, s * x + c * y, directions[..., 2]], axis=-1)


def cut_directions(theta_deg, cut_deg):
    """Outgoing directions at signed polar angles theta_deg in the cut plane at cut_deg."""
    t = np.radians(np.asarray(theta_deg, dtype=np.float64))
    c = np.radians(cut_deg)
    s = np.sin(t)
    return np.stack([s * np.cos(c), s * np.sin(c), np.cos(t)], axis=-1)


def cone_directions(phi_deg, cone_deg):
    """Outgoing directions at azimuths phi_deg on the cone at cone_deg from the normal."""
    p = np.radians(np.asarray(phi_deg, dtype=np.float64))
    c = np.radians(cone_deg)
    return np.stack(
        [np.sin(c) * np.cos(p), np.sin(c) * np.sin(p), np.full_like(p, np.cos(c))], axis=-1
    )


def disk_radius_of(theta_deg):
    """Where a polar angle lies on the equal-area disk: 2 sin(theta / 2)."""
    return 2.0 * np.sin(np.radians(np.asarray(theta_deg, dtype=np.float64)) / 2.0)


def disk_directions(resolution):
    """The disk as a square image of resolution x resolution cells across its diameter.

    Returns (directions, inside): directions of shape (resolution, resolution, 3) at the cell
    centres, row 0 at the bottom (y = -sqrt 2), and the mask of the cells whose centre lies in
    the disk (the others hold the normal, so that they evaluate to something finite).
    """
    centres = (np.arange(resolution) + 0.5) / resolution * 2 * DISK_RADIUS - DISK_RADIUS
    u, v = np.meshgrid(centres, centres)
    rho = np.hypot(u, v)
    inside = rho <= DISK_RADIUS
    theta = 2.0 * np.arcsin(np.minimum(rho, DISK_RADIUS) / 2.0)
    phi = np.arctan2(v, u)
    d = np.stack([np.sin(theta) * np.cos(phi), np.sin(theta) * np.sin(phi), np.cos(theta)], -1)
    d[~inside] = (0.0, 0.0, 1.0)
    return d, inside


def uniform_grid(lo, hi, step):
    """lo to hi by step, both ends included (the last interval may be shorter)."""
    n = int(np.floor((hi - lo) / step + 1e-9))
    x = lo + step * np.arange(n + 1)
    if hi - x[-1] > 1e-9 * step:
        x = np.append(x, hi)
    return x


def adaptive_samples(evaluate, lo, hi, base_step=BASE_STEP, extra=()):
    """Samples of the curve evaluate(x) over [lo, hi], fine where it changes fast.

    Starts from a grid of base_step (with the abscissas in extra that lie in the range, such as
    the mirror direction), then halves every interval whose two ends differ by more than
    VALUE_TOLERANCE of the span of the values, and the two intervals beside the highest sample,
    until they are FINEST_STEP wide. A lobe narrower than the base step is found as long as its
    skirt reaches a grid point, which a lobe of any width the models allow does at the default
    base step. Returns (x, y) sorted by x; values that are not finite neither split an interval
    nor count toward the span.
    """
    x = uniform_grid(lo, hi, base_step)
    extra = np.asarray([e for e in extra if lo < e < hi], dtype=np.float64)
    x = np.unique(np.concatenate([x, extra]))
    y = np.asarray(evaluate(x), dtype=np.float64)
    while True:
        finite = np.isfinite(y)
        span = np.ptp(y[finite]) if finite.any() else 0.0
        dx = np.diff(x)
        dy = np.abs(np.diff(y))
        split = (dy > VALUE_TOLERANCE * span) & np.isfinite(dy)
        if finite.any():
            top = int(np.nanargmax(np.where(finite, y, -np.inf)))
            split[max(top - 1, 0) : top + 1] = True
        split &= dx > 2 * FINEST_STEP
        if not split.any():
            return x, y
        mid = (x[:-1][split] + x[1:][split]) / 2
        ym = np.asarray(evaluate(mid), dtype=np.float64)
        order = np.argsort(np.concatenate([x, mid]), kind="stable")
        x = np.concatenate([x, mid])[order]
        y = np.concatenate([y, ym])[order]


def samples_along(evaluate, lo, hi, step, extra=()):
    """The curve over [lo, hi]: adaptive (adaptive_samples) when step is None, otherwise a
    uniform grid of step degrees and nothing else, as a table of fixed spacing would be."""
    if step is None:
        return adaptive_samples(evaluate, lo, hi, extra=extra)
    x = uniform_grid(lo, hi, step)
    return x, np.asarray(evaluate(x), dtype=np.float64)


def lobe_directions(axis, polar_count=64, azimuth_count=73):
    """A grid of the sphere of directions centred on axis, finest around it.

    The angle from the axis runs from 0 to 180 degrees with squared spacing (the first ring
    lies 180 / polar_count^2 degrees from the axis), so that a narrow lobe about axis is
    resolved while the rest of the sphere keeps a coarse grid. Returns (polar_count + 1,
    azimuth_count, 3).
    """
    axis = np.asarray(axis, dtype=np.float64)
    axis = axis / np.linalg.norm(axis)
    helper = np.array([0.0, 0.0, 1.0]) if abs(axis[2]) < 0.9 else np.array([1.0, 0.0, 0.0])
    e1 = np.cross(axis, helper)
    e1 /= np.linalg.norm(e1)
    e2 = np.cross(axis, e1)
    alpha = np.pi * (np.arange(polar_count + 1) / polar_count) ** 2
    beta = np.linspace(0, 2 * np.pi, azimuth_count)
    a, b = np.meshgrid(alpha, beta, indexing="ij")
    return (
        np.cos(a)[..., None] * axis
        + (np.sin(a) * np.cos(b))[..., None] * e1
        + (np.sin(a) * np.sin(b))[..., None] * e2
    )


def onto_surface(directions):
    """directions with each one below the surface moved onto the horizon at its own azimuth (z
    = 0, x and y renormalised), so that a lobe drawn over the grid meets the surface along the
    horizon itself rather than along the grid's cells that straddle it. A direction straight
    down, of no azimuth, goes to the origin (a zero vector)."""
    d = np.array(directions, dtype=np.float64)
    below = d[..., 2] < 0
    s = np.hypot(d[..., 0], d[..., 1])
    safe = np.where(s > 0, s, 1.0)
    flat = np.stack([d[..., 0] / safe, d[..., 1] / safe, np.zeros_like(s)], -1)
    flat[s == 0] = 0.0
    return np.where(below[..., None], flat, d)
