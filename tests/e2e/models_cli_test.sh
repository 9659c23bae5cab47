#!/usr/bin/env bash
# The models listing, then every model it lists through every subcommand, with DISPLAY unset: a
# picture, the cut plot's rows, a lobe mesh, the albedo, a healthy check and a comparison, each
# at the model's start state; and check reporting Blinn-Phong's energy gain near n = 10.
# Usage: models_cli_test.sh PATH/TO/lobescope-cli
set -uo pipefail

bin=$1
# shellcheck source=tests/e2e/cli_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"

# The listing: text, JSON with exactly the keys scripts read, and the models the loop below
# runs, taken from the JSON, so that a model added to the registry is run through every
# subcommand without editing this script.
py=/usr/bin/python3
run models
[[ $status == 0 && -z $err ]] || fail "models: status $status ($err)"
for want in "cook-torrance (CookT): " "  source: Cook and Torrance 1982" "  formula:" \
    "    Fo (also F0): Fresnel reflectance at normal incidence; start 0.04, range [0, 0.999998]" \
    "    Ks: specular reflectance; start 0.07, range [0, 1 - Kd], step 0.01, unitless" \
    "    sigma: standard deviation of the facet slope angle; start 1," "step 0.005, unitless"; do
    [[ $out == *"$want"* ]] || fail "models: no '$want' in the text"
done
run models --json
[[ $status == 0 ]] || fail "models --json: status $status ($err)"
json=$out
check=$("$py" -c '
import json, sys
models = json.load(sys.stdin)
keys = ["name", "label", "source", "formula", "params", "groups"]
param_keys = ["name", "aliases", "start", "min", "max", "step", "unit", "description"]
for m in models:
    assert sorted(m) == sorted(keys), m.keys()
    assert m["source"] and m["formula"], m["name"]
    for p in m["params"]:
        assert sorted(p) == sorted(param_keys), p.keys()
        assert all(isinstance(p[k], (int, float)) for k in ["start", "min", "max", "step"]), p
        assert p["min"] <= p["start"] <= p["max"], p
        assert isinstance(p["aliases"], list) and p["unit"] and p["description"], p
by = {m["name"]: m for m in models}
ks = [p for p in by["blinn-phong"]["params"] if p["name"] == "Ks"][0]
assert (ks["min"], ks["max"]) == (0, 1), ks  # Ks <= 1 - Kd at its widest
fo = [p for p in by["cook-torrance"]["params"] if p["name"] == "Fo"][0]
assert fo["aliases"] == ["F0"] and fo["max"] == 0.99999803, fo
# A group name sets both roughnesses: listed among the aliases of each, and as a group.
for model, group, names in [("ggx", "alpha", ["alpha_u", "alpha_v"]),
                            ("ward", "alpha", ["alpha_x", "alpha_y"]),
                            ("ashikhmin-shirley", "n", ["nu", "nv"])]:
    assert by[model]["groups"] == [{"name": group, "params": names}], by[model]["groups"]
    for p in by[model]["params"]:
        assert (group in p["aliases"]) == (p["name"] in names), p
assert by["principled"]["params"][8]["name"] == "anisotropic", by["principled"]["params"]
assert by["cook-torrance"]["groups"] == [], by["cook-torrance"]
print(" ".join(m["name"] for m in models))
' <<<"$json" 2>&1) || fail "models --json: $check"
read -ra models <<<"$check"
((${#models[@]} >= 9)) || fail "models --json lists ${#models[@]} models"
run models --json --markdown
[[ $status == 2 ]] || fail "models --json --markdown: status $status, not 2"

for m in "${models[@]}"; do
    run render --model "$m" -o "$tmp/$m.png"
    [[ $status == 0 && $(head -c 4 "$tmp/$m.png" | tail -c 3) == PNG ]] ||
        fail "render --model $m: status $status ($err)"
    run samples --model "$m" --plot cut
    [[ $status == 0 && $(wc -l <<<"$out") == 92 ]] ||
        fail "samples --model $m --plot cut: status $status, $(wc -l <<<"$out") lines ($err)"
    run samples --model "$m" --plot lobe --format ply -o "$tmp/$m.ply"
    [[ $status == 0 && $(head -n 1 "$tmp/$m.ply") == ply ]] ||
        fail "samples --model $m --plot lobe: status $status ($err)"
    run albedo --model "$m" --incident 0:90:30 -o "$tmp/$m.csv"
    [[ $status == 0 && $(wc -l <"$tmp/$m.csv") -ge 5 ]] || fail "albedo --model $m: status $status ($err)"
    run check --model "$m"
    [[ $status == 0 && $out == *"non-finite: 0 of"* && $out == *"negative: 0 of"* ]] ||
        fail "check --model $m: status $status: $out $err"
    run render --model phong --compare-model "$m" -o "$tmp/compare-$m.png"
    [[ $status == 0 ]] || fail "render --compare-model $m: status $status ($err)"
done

# The (n + 8) / (8 pi) normalisation gains 7.5 % at normal light near n = 10.
run check --model blinn-phong --param Kd=0 --param Ks=1 --param n=10
[[ $out == *"1.07"*"gain"* ]] || fail "check of Blinn-Phong at n = 10 reports no gain: $out"

((failures == 0)) || { echo "$failures failure(s)" >&2; exit 1; }
echo "models: every subcommand works for all ${#models[@]} models"
