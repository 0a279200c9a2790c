#!/usr/bin/python3
"""The bitmap fonts and annotation frames two build trees made, compared.

    compare-resources.py <resources of the 64-bit tree> <resources of the 32-bit tree>

Every file must be byte-identical, except the pages of the Japanese and Korean fonts: their
outlines are rasterised by FreeType, whose i386 build does its fixed-point arithmetic in 32-bit
`long` and anti-aliases a few edge pixels one or two levels apart. Those pages must have the
same size and format, and their pixels (decoded by FFmpeg) may differ by at most
CJK_LEVELS levels; their glyph tables (.fnt) must still be identical.
"""
import pathlib
import subprocess
import sys

CJK_LEVELS = 2
CJK_FOLDERS = {"Japanese", "Korean"}


def pixels(path):
    return subprocess.run(
        ["ffmpeg", "-loglevel", "error", "-i", str(path), "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
        check=True, capture_output=True).stdout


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
        if name.parent.name in CJK_FOLDERS and name.suffix == ".png":
            format_a, format_b = probe(a), probe(b)
            if format_a != format_b:
                problems.append(f"{name}: {format_a.strip()} against {format_b.strip()}")
                continue
            pa, pb = pixels(a), pixels(b)
            differing = [abs(x - y) for x, y in zip(pa, pb) if x != y]
            worst = max(differing)
            print(f"{name}: {len(differing)} of {len(pa)} bytes differ, at most {worst} levels")
            if worst > CJK_LEVELS:
                problems.append(f"{name}: pixels differ by {worst} levels")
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
