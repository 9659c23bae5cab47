# shellcheck shell=bash disable=SC2034
# Shared by the scripts in scripts/: the repository's paths, installing missing Debian packages
# and a private virtual X server. Sourced, not run.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build="$root/build"
script_name="scripts/$(basename "$0")"

# What configuring and building the whole project needs (the tests and benchmarks are part of
# the CMake project, so their libraries must be found even when only the viewer is built), the
# Mesa drivers that draw without a GPU (through EGL too, for the pictures drawn without a
# display), libpng for those pictures, the locale sources the number tests build a decimal-comma
# locale from, and xdpyinfo to tell whether a display answers; for the Python module, pybind11,
# Debian's Python with its headers, numpy and pytest, and venv, setuptools and wheel for the
# install into a virtual environment.
build_packages=(cmake g++ make pkg-config freeglut3-dev libglu1-mesa-dev libgl1-mesa-dev
    libx11-dev libxtst-dev libgl1-mesa-dri libgtest-dev libbenchmark-dev libcli11-dev
    libegl-dev libegl-mesa0 libpng-dev locales x11-utils libmuparser-dev
    pybind11-dev python3-dev python3-numpy python3-pytest python3-venv python3-setuptools
    python3-wheel)
# The tests check the Python module's type stubs with mypy.
build_packages+=(python3-mypy)
# Fitting's bounded least squares: Ceres Solver, with Eigen.
build_packages+=(libceres-dev)
# The chi-square test of the samplers: Boost.Math's incomplete gamma function (header-only).
build_packages+=(libboost-dev)
# Environment maps: stb_image for Radiance .hdr files, OpenEXR for .exr files.
build_packages+=(libstb-dev libopenexr-dev)
# matplotlib, which lobescope.plot draws the Python module's figures with.
build_packages+=(python3-matplotlib)
# lobescope.batch: Dask distributed to spread a database's fits over processes or machines,
# pandas for the table of results, tqdm for the progress bar on a terminal.
build_packages+=(python3-distributed python3-pandas python3-tqdm)
# The documentation site (scripts/docs): Sphinx with MyST for the Markdown pages.
build_packages+=(python3-sphinx python3-myst-parser)
# What the window tests and pictures drive the viewer with: a virtual X server, xdotool,
# xwininfo, xwd and ImageMagick's convert.
x_packages=(xvfb xauth x11-apps xdotool imagemagick)

# install_missing PACKAGE...: as root, one apt-get update and a non-interactive install of the
# missing ones; otherwise prints the command to run and stops.
install_missing() {
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "$script_name: not a Debian system; install the equivalents of: $*" >&2
        return 0
    fi
    local missing=() p
    for p in "$@"; do
        # "ii" is installed; a package that was removed but left its configuration behind is not.
        [[ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null)" == ii* ]] || missing+=("$p")
    done
    ((${#missing[@]} == 0)) && return 0
    if ((EUID != 0)); then
        echo "$script_name: missing packages; install them with:" >&2
        echo "  sudo apt-get update && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "$script_name: installing ${missing[*]}" >&2
    apt-get update </dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" </dev/null
}

display_answers() {
    [[ -n "${DISPLAY:-}" ]] && timeout 10 xdpyinfo >/dev/null 2>&1
}

xvfb_pid=""
xvfb_dir=""
stop_xvfb() {
    if [[ -n "$xvfb_pid" ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    fi
    [[ -z "$xvfb_dir" ]] || rm -rf "$xvfb_dir"
    xvfb_dir=""
}

# Starts Xvfb on a display number it picks itself (-displayfd: it writes the number once it
# accepts connections), so that other X servers on this machine are left alone, and exports
# DISPLAY. The caller stops it with stop_xvfb (an EXIT trap).
start_xvfb() {
    xvfb_dir=$(mktemp -d)
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset \
        3>"$xvfb_dir/display" >"$xvfb_dir/log" 2>&1 </dev/null &
    xvfb_pid=$!
    local i
    for ((i = 0; i < 100; i++)); do
        if [[ -s "$xvfb_dir/display" ]]; then
            DISPLAY=":$(tr -d '[:space:]' <"$xvfb_dir/display")"
            export DISPLAY
            if display_answers; then
                echo "$script_name: running on its own Xvfb, DISPLAY=$DISPLAY" >&2
                return 0
            fi
        fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "$script_name: Xvfb did not start:" >&2
    cat "$xvfb_dir/log" >&2
    exit 1
}

# The display the window and end-to-end tests run on: always a private Xvfb, so that no window
# opens on the user's desktop and two runs (or a viewer already open) never meet, unless
# LOBESCOPE_TEST_DISPLAY names the display to use instead.
use_test_display() {
    if [[ -n "${LOBESCOPE_TEST_DISPLAY:-}" ]]; then
        DISPLAY=$LOBESCOPE_TEST_DISPLAY
        export DISPLAY
        if ! display_answers; then
            echo "$script_name: LOBESCOPE_TEST_DISPLAY=$DISPLAY does not answer" >&2
            exit 1
        fi
        echo "$script_name: running on LOBESCOPE_TEST_DISPLAY=$DISPLAY" >&2
        return 0
    fi
    start_xvfb
}
