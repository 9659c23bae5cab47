"""Evaluating models and the views' numbers loads no GL or window-system library: only render
does, through the views' module it loads on its first call. Each check runs in a fresh
interpreter, whose /proc/self/maps lists every shared object mapped into it."""

import json
import subprocess
import sys
import textwrap

# The GL, GLU, GLUT, EGL and X11 libraries, glvnd's dispatch and the buffer managers and Mesa
# drivers behind them.
SCRIPT = textwrap.dedent(r"""
    import json, re, sys
    import numpy as np
    import lobescope

    GL = re.compile(r"/(lib(GL|GLX|GLU|EGL|OpenGL|GLdispatch|GLESv[12]\w*|glut|X11|xcb|gbm|drm"
                    r"|gallium)\b[^/]*\.so[^/]*|[^/]*_dri\.so)$")

    def gl_libraries():
        with open("/proc/self/maps") as maps:
            paths = {line.split()[-1] for line in maps if "/" in line}
        return sorted(p for p in paths if GL.search(p))

    model = lobescope.Model("cook-torrance", m=0.3)
    model.fr(np.array([0, 0, 1.0]), np.array([0.6, 0, 0.8]))
    model.albedo([0, 45, 80])
    state = lobescope.State(model=model, compare="phong", incident=40)
    lobescope.samples(state, "cut")
    lobescope.samples(state, plot="disk", cells=50)
    lobescope.lobe_mesh(lobescope.State(model=model))
    report = {"before_render": gl_libraries()}
    if "render" in sys.argv:
        lobescope.render(state)
        report["after_render"] = gl_libraries()
    print(json.dumps(report))
""")


def libraries(*args):
    done = subprocess.run([sys.executable, "-c", SCRIPT, *args], capture_output=True,
                          text=True, check=False)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.splitlines()[-1])


def test_models_and_the_views_numbers_load_no_gl_library():
    assert libraries()["before_render"] == []


def test_render_loads_the_gl_libraries_the_check_looks_for():
    # The check would see them: the first picture maps EGL and GL into the process.
    report = libraries("render")
    assert report["before_render"] == []
    assert any("libEGL" in p for p in report["after_render"]), report["after_render"]
    assert any("libGL" in p or "libOpenGL" in p for p in report["after_render"]), \
        report["after_render"]
