#!/bin/sh
# Usage: model_library_no_gl.sh ARCHIVE
# Fails when the archive leaves a GL, GLU, GLUT, EGL or X11 symbol undefined: the model library
# must link into programs and modules that have no window system.
set -eu
archive=$1
[ -f "$archive" ] || { echo "no archive $archive" >&2; exit 1; }
undefined=$(nm -u --format=just-symbols "$archive")
[ -n "$undefined" ] || { echo "nm found no undefined symbol in $archive" >&2; exit 1; }
found=$(printf '%s\n' "$undefined" | grep -E '^(gl[A-Z]|glu|glut|egl|X[A-Z])' | sort -u || true)
if [ -n "$found" ]; then
    echo "$archive calls window-system code:" >&2
    printf '%s\n' "$found" >&2
    exit 1
fi
