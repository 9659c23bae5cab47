"""lobescope.plot as a paper takes its figures: embedded TrueType fonts, text kept as text, the
column and page widths, labels in the paper's notation, Unicode minus signs, styles that stay
apart for many materials, and the figures of one material refusing several."""

import io
import re
import zlib

import matplotlib
import numpy as np
import pytest
from matplotlib.backends.backend_agg import FigureCanvasAgg

import lobescope
from lobescope import plot


def pdf_fonts(data):
    """The /Subtype of every font dictionary in the PDF, read from its objects, inflating the
    compressed streams that may hold object streams."""
    chunks = [data]
    for m in re.finditer(rb"stream\r?\n", data):
        end = data.find(b"endstream", m.end())
        try:
            chunks.append(zlib.decompress(data[m.end():end]))
        except zlib.error:
            pass
    kinds = []
    for chunk in chunks:
        for d in re.finditer(rb"/Type\s*/Font\b(.*?)>>", chunk, re.S):
            kinds += re.findall(rb"/Subtype\s*/(\w+)", d.group(1))
        kinds += re.findall(rb"/Subtype\s*/(\w+)[^>]*?/Type\s*/Font\b", chunk, re.S)
    return set(kinds)


def saved(fig, form):
    out = io.BytesIO()
    fig.savefig(out, format=form)
    return out.getvalue()


PAPER_FIGURES = {
    "cut": lambda: plot.cut([lobescope.Model("ggx", alpha=0.2), "cook-torrance"], incident=40,
                            cut=-20),
    "disk": lambda: plot.disk("phong", resolution=41, log=True),
    "lobe": lambda: plot.lobe("ggx"),
    "views": lambda: plot.views(["phong", "lambert"], resolution=41, scale="auto"),
}


@pytest.mark.parametrize("name", PAPER_FIGURES)
def test_files_embed_truetype_and_keep_svg_text_whatever_the_callers_rc(name):
    # Matplotlib's own default writes Type 3 fonts; the figure overrides it while it saves.
    with matplotlib.rc_context({"pdf.fonttype": 3, "svg.fonttype": "path"}):
        fig = PAPER_FIGURES[name]()
        pdf = saved(fig, "pdf")
        svg = saved(fig, "svg").decode()
    kinds = pdf_fonts(pdf)
    # TrueType outlines: a simple TrueType font, or a Type 0 font over a CIDFontType2.
    assert b"Type3" not in kinds and kinds & {b"TrueType", b"CIDFontType2"}, kinds
    assert "<text" in svg
    assert matplotlib.rcParams["pdf.fonttype"] == 3  # the caller's setting is left as it was


def test_the_pdf_font_check_sees_type3():
    # The check above would pass on a reader that finds no fonts at all.
    fig = matplotlib.figure.Figure()
    fig.text(0.5, 0.5, "θ −1")
    with matplotlib.rc_context({"pdf.fonttype": 3}):
        assert b"Type3" in pdf_fonts(saved(fig, "pdf"))


@pytest.mark.parametrize("make, width", [
    (lambda w: plot.cut("phong", **w), 3.5),
    (lambda w: plot.albedo("lambert", theta=[0, 45, 90], **w), 3.5),
    (lambda w: plot.views("phong", resolution=21, **w), 7.0),
])
def test_widths_column_page_inches_and_screen(make, width):
    assert make({}).get_figwidth() == pytest.approx(width)
    assert make({"width": "page"}).get_figwidth() == pytest.approx(7.0)
    assert make({"width": "column"}).get_figwidth() == pytest.approx(3.5)
    assert make({"width": 5}).get_figwidth() == pytest.approx(5.0)
    assert make({"width": "screen"}).get_figwidth() > 6


def test_paper_text_is_eight_point_and_the_screens_is_not():
    ax = plot.cut("phong").axes[0]
    assert ax.xaxis.label.get_fontsize() == 8
    screen = plot.cut("phong", width="screen").axes[0]
    assert screen.xaxis.label.get_fontsize() > 8


@pytest.mark.parametrize("width", ["half", 0.5, 21, True, None])
def test_width_outside_its_choices_is_refused(width):
    with pytest.raises(ValueError, match=rf"^width '{width}': expected column, page, screen or "
                                         r"inches in \[1, 20\]$"):
        plot.cut("phong", width=width)


@pytest.mark.parametrize("model, label", [
    (lobescope.Model("cook-torrance", m=0.2), "Cook-Torrance, m = 0.2"),
    (lobescope.Model("ggx", alpha=0.2), "GGX, α = 0.2"),
    (lobescope.Model("ggx", alpha_v=0.3), "GGX, αᵥ = 0.3"),
    (lobescope.Model("ggx", alpha_u=0.3, alpha_v=0.05, Kd=0.1),
     "GGX, Kd = 0.1, αᵤ = 0.3, αᵥ = 0.05"),
    (lobescope.Model("oren-nayar", sigma=0.5), "Oren-Nayar, σ = 0.5"),
    (lobescope.Model("lambert"), "Lambert"),
])
def test_labels_name_the_model_and_the_parameters_moved_from_their_starts(model, label):
    ax = plot.cut(model).axes[0]
    assert [t.get_text() for t in ax.get_legend().get_texts()] == [label]


def test_negative_numbers_and_the_light_are_written_with_the_minus_sign():
    fig = plot.polar("phong", incident=40, cut=-20)
    assert plot.polar("phong", cut=-20).axes[0].get_xlabel().endswith("cut plane −20°")
    fig = plot.cut("phong", incident=40)
    FigureCanvasAgg(fig).draw()
    ax = fig.axes[0]
    ticks = [t.get_text() for t in ax.get_xticklabels()]
    assert "−90" in ticks and "-90" not in ticks
    assert ax.get_title(loc="right") == "θᵢ = 40°"
    assert "θᵢ = 30°" in plot.lobe("phong").axes[0].get_title()
    assert plot.disk("phong", resolution=21).axes[0].get_title(loc="right") == "θᵢ = 30°"
    assert plot.cut("phong", scale=1e-5).axes[0].get_ylabel() == "$f_r$ × 1e−05 (1/sr)"


def test_twelve_materials_each_look_their_own_in_colour_and_in_grey():
    models = [lobescope.Model("phong", n=10 * (k + 1)) for k in range(12)]
    ax = plot.cut(models, step=1).axes[0]
    lines = [line for line in ax.get_lines() if line.get_label().startswith("Phong")]
    assert len(lines) == 12
    grey = {(line.get_linestyle(), line.get_marker()) for line in lines}
    coloured = {(line.get_color(), line.get_linestyle(), line.get_marker()) for line in lines}
    assert len(grey) == 12 and len(coloured) == 12
    # The first curves stay plain lines; the colours are a colour-blind-safe set, not the
    # default cycle's red and green.
    assert lines[0].get_marker() in ("None", None, "")
    assert not {"#d62728", "#2ca02c"} & {line.get_color().lower() for line in lines}


@pytest.mark.parametrize("draw, message", [
    (lambda three: plot.disk(three), "disk takes one material; got 3"),
    (lambda three: plot.disk("phong", compare=three), "disk takes one material; got 3"),
    (lambda three: plot.lobe(three[:2]), "lobe takes one material; got 2"),
    (lambda three: plot.slice(three), "slice takes one material; got 3"),
    (lambda three: plot.sampler(three, samples=1000), "sampler takes one material; got 3"),
    (lambda three: plot.disk([]), "disk takes one material; got 0"),
])
def test_figures_of_one_material_refuse_a_list_of_several(draw, message):
    with pytest.raises(ValueError, match="^" + re.escape(message) + "$"):
        draw(["phong", "lambert", "ggx"])


def test_a_list_of_one_material_is_that_material():
    a = plot.disk(["phong"], resolution=21).axes[0].images[0].get_array()
    b = plot.disk("phong", resolution=21).axes[0].images[0].get_array()
    assert np.ma.allequal(a, b)
