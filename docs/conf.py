"""Sphinx configuration of the Lobescope site, built by scripts/docs from a copy of docs/ with
the generated pages added (the command-line reference) into build/docs/html."""

import os
import sys

# The Python module is the built one: scripts/docs passes its directory (build/python).
sys.path.insert(0, os.environ.get("LOBESCOPE_PYTHONPATH", os.path.join("..", "build", "python")))

project = "Lobescope"
author = "the Lobescope developers"
copyright = "the Lobescope developers"

extensions = ["myst_parser", "sphinx.ext.autodoc"]
source_suffix = {".md": "markdown"}
master_doc = "index"
exclude_patterns = ["_build"]

# Headings up to level 3 get anchors, so that pages link to each other's sections.
myst_heading_anchors = 3

html_theme = "alabaster"
html_title = "Lobescope"
html_static_path = []

autodoc_member_order = "bysource"
autodoc_typehints = "signature"
# Names in the module's signatures that no inventory here documents: pybind11's generic types,
# numpy's and matplotlib's classes, and the compiled module's own paths of the public classes.
nitpick_ignore_regex = [
    ("py:class", r"(numpy|np|npt|matplotlib|pandas|dask|distributed|os)\..*"),
    ("py:class", r"(handle|object|NDArray|ArrayLike|Figure|Axes|DataFrame|PathLike)"),
    ("py:class", r"lobescope\._lobescope\..*"),
    ("py:obj", r"(typing|numpy)\..*"),
]


def _docstring_as_written(app, what, name, obj, options, lines):
    """The module's docstrings are plain text written for help(), with |x|, * and ` in formulas
    rather than reStructuredText: shown as they are, in a literal block, so nothing in them is
    read as markup."""
    if not any(line.strip() for line in lines):
        return
    text = [line.rstrip() for line in lines]
    lines[:] = ["::", ""] + ["   " + line if line else "" for line in text] + [""]


def setup(app):
    app.connect("autodoc-process-docstring", _docstring_as_written)
