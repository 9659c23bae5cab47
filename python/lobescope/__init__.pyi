# Types of the lobescope package: the compiled core's classes and functions (lobescope/_lobescope.pyi)
# as the package exports them, and the picture drawn by the views' module.
from typing import Any, Literal

import numpy as np
import numpy.typing as npt

from . import _lobescope as _lobescope
from ._lobescope import FitResult as FitResult
from ._lobescope import Model as Model
from ._lobescope import State as State
from ._lobescope import __version__ as __version__
from ._lobescope import fit as fit
from ._lobescope import load_merl as load_merl
from ._lobescope import lobe_mesh as lobe_mesh
from ._lobescope import models as models
from ._lobescope import samples as samples
from ._lobescope import tabulate as tabulate

def _state_from_options(options: dict[str, Any]) -> State: ...
def render(state: State,
           panel: Literal["both", "left", "right"] = "both") -> npt.NDArray[np.uint8]: ...

__all__ = ["FitResult", "Model", "State", "fit", "load_merl", "lobe_mesh", "models", "render",
           "samples", "tabulate", "__version__"]
