#!/usr/bin/env python3
"""Draws the badge picture: the word "Quarvelin" as stroked paths (no font involved), written
as an SVG drawing and converted to the 804 x 112 RGBA badge.png beside this script with
rsvg-convert.

Run from anywhere:  python3 make_badge.py   (needs rsvg-convert, from librsvg2-bin)
The program embeds badge.png at build time; rerun this only to change the picture.
"""

import pathlib
import subprocess
import tempfile

WIDTH, HEIGHT = 804, 112
STROKE = 13
GAP = 28

# Letters as centre lines in a box whose left edge is x = 0: baseline y = 92, x-height
# y = 44, ascender y = 16. Each entry: (advance width, path data, dots as (x, y, r)).
LETTERS = {
    "Q": (88, "M0,54 A38,38 0 1 1 76,54 A38,38 0 1 1 0,54 Z M52,70 L78,98", []),
    "u": (48, "M0,44 V68 A24,24 0 0 0 48,68 V44 M48,44 V92", []),
    "a": (48, "M0,68 A24,24 0 1 1 48,68 A24,24 0 1 1 0,68 Z M48,44 V92", []),
    "r": (34, "M0,92 V44 M0,68 A24,24 0 0 1 24,44 H34", []),
    "v": (48, "M0,44 L24,92 L48,44", []),
    "e": (48, "M0,68 H48 A24,24 0 1 0 41,85", []),
    "l": (0, "M0,16 V92", []),
    "i": (0, "M0,48 V92", [(0, 26, 7.5)]),
    "n": (48, "M0,92 V44 M0,68 A24,24 0 0 1 48,68 V92", []),
}
WORD = "Quarvelin"


def build_svg() -> str:
    total = sum(LETTERS[c][0] for c in WORD) + GAP * (len(WORD) - 1)
    x = (WIDTH - total) / 2
    strokes, dots = [], []
    for c in WORD:
        advance, data, letter_dots = LETTERS[c]
        strokes.append(f'<path transform="translate({x:.2f},0)" d="{data}"/>')
        for dx, dy, r in letter_dots:
            dots.append(f'<circle cx="{x + dx:.2f}" cy="{dy}" r="{r}"/>')
        x += advance + GAP
    body = "\n    ".join(strokes)
    dot_body = "\n    ".join(dots)
    # A dark halo under light strokes keeps the word readable on any background.
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" viewBox="0 0 {WIDTH} {HEIGHT}">
  <g fill="none" stroke="#101418" stroke-opacity="0.55" stroke-width="{STROKE + 8}" stroke-linecap="round" stroke-linejoin="round">
    {body}
  </g>
  <g fill="#101418" fill-opacity="0.55">
    {dot_body.replace('r="7.5"', 'r="11.5"')}
  </g>
  <g fill="none" stroke="#f4f1ea" stroke-width="{STROKE}" stroke-linecap="round" stroke-linejoin="round">
    {body}
  </g>
  <g fill="#f4f1ea">
    {dot_body}
  </g>
</svg>
"""


def main() -> None:
    png = pathlib.Path(__file__).resolve().parent / "badge.png"
    with tempfile.TemporaryDirectory() as folder:
        svg = pathlib.Path(folder) / "badge.svg"
        svg.write_text(build_svg(), encoding="utf-8")
        subprocess.run(["rsvg-convert", "--width", str(WIDTH), "--height", str(HEIGHT), "--format", "png",
                        "--output", str(png), str(svg)], check=True)


if __name__ == "__main__":
    main()
