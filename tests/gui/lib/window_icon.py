"""Compares a window's _NET_WM_ICON with the icon PNGs of the repository.

Usage: window_icon.py WINDOW_ID ICONS_FOLDER
Prints the sizes found; exits 1 when a size is missing or its pixels differ
from icons/<n>x<n>.png (read through ImageMagick as RGBA).
"""
import subprocess
import sys

SIZES = (32, 128, 256)


def window_icons(wid):
    text = subprocess.run(["xprop", "-len", "4000000", "-notype", "-id", wid, "32c", "_NET_WM_ICON"],
                          capture_output=True, text=True, check=True).stdout
    if "=" not in text:
        return {}
    values = [int(v) for v in text.split("=", 1)[1].replace("\n", " ").split(",") if v.strip()]
    icons, i = {}, 0
    while i + 2 <= len(values):
        width, height = values[i], values[i + 1]
        icons[(width, height)] = values[i + 2:i + 2 + width * height]
        i += 2 + width * height
    return icons


def png_argb(path):
    raw = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
    return [raw[j + 3] << 24 | raw[j] << 16 | raw[j + 1] << 8 | raw[j + 2] for j in range(0, len(raw), 4)]


def main():
    wid, folder = sys.argv[1], sys.argv[2]
    icons = window_icons(wid)
    print(" ".join(f"{w}x{h}" for w, h in sorted(icons)))
    for size in SIZES:
        pixels = icons.get((size, size))
        if pixels is None:
            print(f"no {size}x{size} icon", file=sys.stderr)
            return 1
        if pixels != png_argb(f"{folder}/{size}x{size}.png"):
            print(f"the {size}x{size} icon differs from {size}x{size}.png", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
