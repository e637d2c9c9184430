#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The docs site in a real browser: headless Chromium renders the front page and the Octave/MATLAB
# reference of build/docs/html (make docs builds it) to screenshots, and each must show a page:
# a PNG of the window's size with text and pictures on it, not a blank or an error page.
# Screenshots in build/docs/screenshots.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
html=$root/build/docs/html
shots=$root/build/docs/screenshots
chromium=${CHROMIUM:-/usr/bin/chromium}
[ -f "$html/index.html" ] || { echo "docs-test: $html/index.html missing: run make docs" >&2; exit 1; }
[ -x "$chromium" ] || { echo "docs-test: $chromium missing (tools/install-deps.sh test)" >&2; exit 1; }
rm -rf "$shots"
mkdir -p "$shots"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
# Chromium's sandbox refuses to start as root; anyone else keeps it
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)

shot() {   # page (under html), screenshot name
  local started=$SECONDS
  timeout 120 "$chromium" --headless --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --disable-dev-shm-usage \
    "${sandbox[@]+"${sandbox[@]}"}" --user-data-dir="$profile" --hide-scrollbars \
    --window-size=1280,1600 --screenshot="$shots/$2.png" "file://$html/$1" \
    >"$shots/$2.log" 2>&1 || { cat "$shots/$2.log" >&2; echo "docs-test: chromium failed on $1" >&2; exit 1; }
  echo "docs-test: $1 -> build/docs/screenshots/$2.png ($((SECONDS - started)) s)"
}
shot index.html front-page
shot docs/reference.html octave-reference

# each screenshot: a PNG of the window's size, with many colours (text, the pictures), not one
"${PYTHON:-/usr/bin/python3}" - "$shots" <<'PY'
import sys
from PIL import Image
for name, least in (("front-page", 200), ("octave-reference", 4)):
    path = f"{sys.argv[1]}/{name}.png"
    image = Image.open(path).convert("RGB")
    assert image.size == (1280, 1600), f"{path}: {image.size}, not the window's 1280x1600"
    colours = len(image.getcolors(maxcolors=1 << 24))
    # the share of pixels that are not the page's background: text and pictures
    background = max(image.getcolors(maxcolors=1 << 24))[1]
    ink = sum(1 for p in image.getdata() if p != background) / (image.size[0] * image.size[1])
    assert colours >= least and ink > 0.02, f"{path}: {colours} colours, {ink:.1%} not background"
    print(f"docs-test: {name}.png {image.size[0]}x{image.size[1]}, {colours} colours, "
          f"{ink:.1%} of it text and pictures")
PY

# the pages carry what they are for: the front page's sections, and the functions' help
grep -q 'id="from-octave"' "$html/index.html" && grep -q 'id="from-python"' "$html/index.html" \
  || { echo "docs-test: the front page has no From Octave / From Python" >&2; exit 1; }
grep -q 'TAVIK2  Planar compass-gait walker' "$html/docs/reference.html" \
  || { echo "docs-test: the reference has no help text of tavik2" >&2; exit 1; }
grep -q 'id="tavik.fixed_point"' "$html/docs/python-api.html" \
  || { echo "docs-test: the Python reference has no tavik.fixed_point" >&2; exit 1; }
echo "docs-test: all checks passed"
