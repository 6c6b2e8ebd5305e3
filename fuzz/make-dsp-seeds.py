#!/usr/bin/env python3
"""Writes the seed inputs of the repair and detector fuzz target into a folder.

One seed per kind of audio fuzz_dsp.cpp builds (raw bytes, silence, DC at
both extremes, a full-scale square, single spikes, alternating -32768 and
32767, pieces of each), with spans at the recording's edges, one frame past
them, at the repair's length limit and one past it, and a span covering a
whole short recording. The layout is the one fuzz_dsp.cpp describes.

Usage: make-dsp-seeds.py OUTPUT_FOLDER
"""
import os
import struct
import sys


def span(channel, first, count, long=False):
    # first is stored as first + 1; long counts (first span only) set the top three bits.
    return struct.pack("<BHH", channel, first + 1, (count | 0xE000) if long else count)


def seed(mode, frames, a, b, sensitivity, spans, detect=(0, 0), rescan=(0, 0), raw=b""):
    spans = (spans + [span(0, 0, 0)] * 3)[:3]
    return (bytes([mode]) + struct.pack("<H", frames - 1) + bytes([a, b, sensitivity]) + b"".join(spans)
            + struct.pack("<HHHH", *detect, *rescan) + raw)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    music = bytes((i * 37 + (i * i) % 251) & 0xFF for i in range(512))
    seeds = {
        "raw-music": seed(0, 9000, 0, 0, 1, [span(0, 4000, 12), span(1, 0, 3), span(0, 8990, 10)],
                          (0, 9000), (100, 200), music),
        "raw-short-whole": seed(0, 40, 0, 0, 2, [span(1, 0, 40), span(0, 39, 1), span(0, 5, 30)],
                                (0, 40), (0, 40), music[:64]),
        "silence": seed(1, 12000, 0, 0, 2, [span(0, 6000, 4096, True), span(1, 11999, 1), span(0, -1, 2)],
                        (0, 12000), (5000, 5001)),
        "dc-low": seed(2, 5000, 0, 0, 0, [span(0, 2500, 100, True), span(1, 0, 63)], (1000, 4000), (0, 5000)),
        "dc-high": seed(2, 5000, 255, 255, 1, [span(1, 2500, 4097, True), span(0, 4937, 63)], (0, 5000)),
        "square": seed(3, 10000, 0, 7, 2, [span(0, 5000, 40), span(1, 5002, 20)], (0, 10000), (4000, 6000)),
        "spikes": seed(4, 12288, 3, 255, 2, [span(0, 1024, 5), span(1, 3000, 33)], (0, 12288), (1024, 1030)),
        "alternating": seed(5, 8192, 0, 0, 1, [span(0, 4096, 4096, True), span(1, 0, 1)], (0, 8192), (0, 1)),
        "mixed": seed(6, 12288, 9, 200, 2, [span(0, 4095, 1500, True), span(1, 8000, 15), span(0, 12287, 1)],
                      (2000, 12000), (6000, 7000), music),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    with open(os.path.join(out, ".stamp"), "w") as f:
        f.write("")


if __name__ == "__main__":
    main()
