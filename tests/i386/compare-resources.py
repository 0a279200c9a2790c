#!/usr/bin/python3
"""The bitmap fonts and annotation frames two build trees made, compared.

    compare-resources.py <resources of the 64-bit tree> <resources of the 32-bit tree>

Every file must be byte-identical, except the pages of the bitmap fonts: their outlines are
rasterised by FreeType, whose i386 build does its fixed-point arithmetic in 32-bit `long` and
anti-aliases a few edge pixels one or two levels apart (the Latin pages too, since they hold
Greek and Cyrillic letters). Those pages must have the
same size and format, and what they show may differ by at most a few levels; their glyph
tables (.fnt) must still be identical. A page pixel is white ink over a black border, its
grey the ink's share of its opacity: where a faint stroke has little opacity, a level of
coverage moves that share far, though the pixel drawn (grey times opacity) moves a level. So
the pixels (decoded by FFmpeg) are compared as drawn: opacity within two coverage differences
(ink and border), grey times opacity within FONT_LEVELS and one of rounding.
"""
import pathlib
import subprocess
import sys

FONT_LEVELS = 2
FONT_FOLDERS = {"Japanese", "Korean", "Latin"}


def pixels(path):
    return subprocess.run(
        ["ffmpeg", "-loglevel", "error", "-i", str(path), "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
        check=True, capture_output=True).stdout


def drawn(rgba):
    """The pixels as drawn: colour times opacity, and the opacity."""
    out = bytearray(rgba)
    for i in range(0, len(out), 4):
        alpha = out[i + 3]
        for c in range(3):
            out[i + c] = (out[i + c] * alpha + 127) // 255
    return bytes(out)


def probe(path):
    return subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
         "stream=width,height,pix_fmt", "-of", "csv=p=0", str(path)],
        check=True, capture_output=True, text=True).stdout


def main(ours, theirs):
    ours, theirs = pathlib.Path(ours), pathlib.Path(theirs)
    problems = []
    names = sorted({p.relative_to(ours) for p in ours.rglob("*") if p.is_file()} |
                   {p.relative_to(theirs) for p in theirs.rglob("*") if p.is_file()})
    for name in names:
        a, b = ours / name, theirs / name
        if not a.is_file() or not b.is_file():
            problems.append(f"{name}: only in one tree")
            continue
        if a.read_bytes() == b.read_bytes():
            continue
        if name.parent.name in FONT_FOLDERS and name.suffix == ".png":
            format_a, format_b = probe(a), probe(b)
            if format_a != format_b:
                problems.append(f"{name}: {format_a.strip()} against {format_b.strip()}")
                continue
            pa, pb = drawn(pixels(a)), drawn(pixels(b))
            differing = [abs(x - y) for x, y in zip(pa, pb) if x != y]
            worst_alpha = max([abs(x - y) for x, y in zip(pa[3::4], pb[3::4])], default=0)
            worst_colour = max([abs(x - y) for i, (x, y) in enumerate(zip(pa, pb)) if i % 4 != 3],
                               default=0)
            print(f"{name}: {len(differing)} of {len(pa)} drawn bytes differ, opacity at most "
                  f"{worst_alpha} and colour at most {worst_colour} levels")
            if worst_alpha > 2 * FONT_LEVELS or worst_colour > FONT_LEVELS + 1:
                problems.append(f"{name}: pixels differ by {worst_alpha} levels of opacity and "
                                f"{worst_colour} of colour")
            continue
        problems.append(f"{name}: differs")
    for problem in problems:
        print("DIFFERS", problem)
    print(f"{len(names)} files compared, {len(problems)} differ")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
