"""Lobescope: reflectance models (BRDFs) as numpy arrays, from the same core as the viewer.

    >>> import numpy as np, lobescope
    >>> ct = lobescope.Model("cook-torrance", m=0.2)
    >>> ct.fr([0, 0, 1], [0.6, 0, 0.8])          # both directions point away from the surface
    >>> ct.albedo(np.arange(0, 91, 10))
    >>> lobescope.samples(lobescope.State(model=ct, incident=45), "cut")["value"]

models() names the analytic models; Model(name, **params) makes one, load_merl(path) reads a
measured one. State(...) holds a view state (the fields the companion's state options set), and
samples(), lobe_mesh() and render() give the views' numbers, the 3D lobe and the window's
picture of a state, and fit() finds the parameters of a model that best match a measured file
or another model. Model.sample() draws importance-sampled outgoing directions with their
weights and densities, Model.pdf() gives the density, and Model.check_sampler() tests the one
against the other as lobescope-cli sampler does.
"""

from ._lobescope import (
    __version__,
    FitResult,
    Model,
    State,
    fit,
    load_merl,
    lobe_mesh,
    models,
    samples,
    tabulate,
)


def _state_from_options(options):
    """A State made again from the options it was made with (its models pickle themselves)."""
    return State(**options)


# A state is its options as given: unpickling makes it again through State(**options), with
# every check and a session of its own, so that states pass to worker processes.
State.__reduce__ = lambda self: (_state_from_options, (self.options,))


def render(state, panel="both"):
    """The window of the state as a picture: uint8 of shape (height, width, 3), rows
    from the top, pixel for pixel the PNG lobescope-cli render writes. Drawn without a
    display through EGL. panel: 'both' (the whole window), 'left' (the plots or the 3D
    view) or 'right' (the disk and the text).

    The views' drawing code, and with it the GL libraries, is loaded on the first call."""
    from . import _lobescope_views

    return _lobescope_views.render(state, panel)

__all__ = ["FitResult", "Model", "State", "fit", "load_merl", "lobe_mesh", "models", "render",
           "samples", "tabulate", "__version__"]
