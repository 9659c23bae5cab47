#!/bin/sh
# Usage: folder_layers.sh SOURCE_DIR
# Fails when a source file includes a header of a folder above its own. The folders form layers:
# the GL-free model library (math, brdf, analysis, geom, core) at the bottom, the views (viewer,
# headless) above it, the front ends (app, cli, python) on top, each front end filling the core's
# values and never reading another's text. The table below is the whole rule: a folder may
# include only itself and the folders it lists, so the folders can form no cycle.
set -eu
cd "$1"
status=0
while read -r folder allowed; do
    [ -d "$folder" ] || { echo "no folder $folder" >&2; exit 1; }
    found=$(grep -rHoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' \
        --include='*.cpp' --include='*.h' "$folder" |
        sed -E 's/:[^"]*"([a-z_]+)\/$/ \1/' |
        awk -v own="$folder" -v allowed=" $allowed " \
            '$2 != own && index(allowed, " " $2 " ") == 0 { print $1 " includes " $2 "/" }')
    if [ -n "$found" ]; then
        printf '%s\n' "$found" >&2
        status=1
    fi
done <<'TABLE'
math
brdf math
analysis math brdf
geom math brdf
core math brdf analysis geom
viewer math brdf analysis geom core
headless math brdf analysis geom core viewer
app math brdf analysis geom core viewer
cli math brdf analysis geom core viewer headless app
python math brdf analysis geom core viewer headless
TABLE
exit "$status"
