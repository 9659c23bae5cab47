"""The figures of docs/figures.md, each made by the code that page shows beside it; run by
scripts/figures with the directory to write them in. Each is written to a temporary file there
and renamed onto its name once complete."""

import os
import sys

import lobescope
from lobescope import plot


def figure_cut():
    materials = [
        lobescope.Model("phong", n=10000),
        lobescope.Model("ggx", alpha=0.2),
        lobescope.Model("cook-torrance", m=0.2),
        lobescope.Model("oren-nayar"),
    ]
    return plot.cut(materials, incident=45, log=True)


def figure_views():
    return plot.views([lobescope.Model("phong"), lobescope.Model("cook-torrance")], incident=40)


def figure_albedo():
    return plot.albedo([lobescope.Model(name) for name in lobescope.models()])


FIGURES = {
    "figure-cut.png": figure_cut,
    "figure-views.png": figure_views,
    "figure-albedo.png": figure_albedo,
}


def main(directory):
    for name, make in FIGURES.items():
        path = os.path.join(directory, name)
        temporary = os.path.join(directory, f".{name}.{os.getpid()}.png")
        try:
            make().savefig(temporary, dpi=110)
            os.replace(temporary, path)
        finally:
            if os.path.exists(temporary):
                os.unlink(temporary)
        print(f"scripts/figures: wrote docs/{name}", file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1])
