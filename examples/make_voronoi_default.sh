#!/usr/bin/env bash
# Writes voronoi-default.txt: the two-dimensional Voronoi tissue of the default generator
# record (a 1000 x 1000 patch with four straight sides, 200 cells at least 50 apart, seed
# 2020), ready to run: Cell2D cells under "ECCell1" and "VI1", straight-side conditions, a
# corner stretched by the patch's own tension. The same seed always gives the same tissue.
# Needs the built tools (scripts/build). Run it with: mekon-run voronoi-default.txt
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/../build/tools/korvo-voronoi" "$here/voronoi-default.txt" --replace
