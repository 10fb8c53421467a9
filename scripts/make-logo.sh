#!/usr/bin/env bash
# Draws the header logo (a head node and its fading train of echo rings, 394 x 96 RGBA) into
# editor/assets/HeaderLogo.png with ImageMagick. The PNG is committed; run this only to redraw it.
set -euo pipefail
cd "$(dirname "$0")/.."

draw=$(python3 - <<'PY'
cmds = []
x, r = 46.0, 38.0
cmds.append(f"fill '#ff4a2b' stroke none circle {x},48 {x + r},48")
alpha, gap = 0.95, 9.0
for i in range(7):
    x += r + gap
    r *= 0.78
    x += r
    alpha *= 0.8
    colour = f"rgba(255,{int(74 + 95 * i / 6)},{int(43 + 34 * i / 6)},{alpha:.3f})"
    width = max(4.0, 12.0 * 0.82 ** i)
    cmds.append(f"fill none stroke '{colour}' stroke-width {width:.2f} circle {x:.1f},48 {x + r - width / 2:.1f},48")
print(" ".join(cmds))
PY
)

convert -size 394x96 xc:none -draw "$draw" -depth 8 -strip -define png:exclude-chunks=date,time PNG32:editor/assets/HeaderLogo.png
