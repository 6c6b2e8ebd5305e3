#!/usr/bin/env python3
"""Writes the seed corpus of the loader's fuzz target into a folder.

Each seed is a small WAV file, or something that looks like one, built here
byte by byte: canonical files at a few samples per second (so that whole
recordings fit in a few hundred bytes), extra and odd chunks, the tag at the
last offsets the loader scans, odd, zero and huge data sizes, foreign formats,
a rate of 0 and past 2^31, and files cut short at every field of the header.

Usage: make-corpus.py OUTPUT_FOLDER
"""
import os
import struct
import sys


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def frames(n):
    """n stereo frames with a pattern that shows where each byte came from."""
    return b"".join(u16(i * 7) + u16(-(i * 13)) for i in range(n))


def chunk(tag, body, pad=True):
    out = tag + u32(len(body)) + body
    if pad and len(body) % 2:
        out += b"\0"
    return out


def wav(rate=8, channels=2, bits=16, fmt_tag=1, fmt_extra=b"", before=b"", data=None,
        data_size=None, trailer=b"", riff=b"RIFF", riff_size=None):
    if data is None:
        data = frames(2 * rate)
    block = channels * bits // 8
    fmt = u16(fmt_tag) + u16(channels) + u32(rate) + u32(rate * block) + u16(block) + u16(bits) + fmt_extra
    body = b"WAVE" + chunk(b"fmt ", fmt) + before
    body += b"data" + u32(len(data) if data_size is None else data_size) + data + trailer
    return riff + u32(len(body) if riff_size is None else riff_size) + body


def list_chunk(n):
    """A LIST chunk of exactly n body bytes with no pad byte, so the tag
    after it can be put at any offset."""
    return b"LIST" + u32(n) + b"INFO" + b"x" * (n - 4)


def seeds():
    canonical = wav()
    yield "canonical-8hz-2s", canonical
    yield "exactly-one-second", wav(data=frames(8))
    yield "one-frame-at-1hz", wav(rate=1, data=frames(1))
    for n in (32, 33, 34, 35, 37, 38):
        yield f"data-size-{n}", wav(data=frames(8) + b"\x11\x22\x33\x44\x55\x66"[: n - 32], trailer=b"\x77\x88\x99")
    yield "truncated-frames", wav(data=frames(3), data_size=64)
    yield "truncated-frames-odd", wav(data=frames(3) + b"\x01", data_size=64)
    yield "tag-at-253", wav(before=list_chunk(209))
    yield "tag-at-254", wav(before=list_chunk(210))
    yield "tag-at-252-odd-list", wav(before=list_chunk(208))
    yield "odd-list-with-pad", wav(before=chunk(b"LIST", b"INFOabc"))
    yield "odd-list-no-pad", wav(before=chunk(b"LIST", b"INFOabc", pad=False))
    yield "data-inside-list", wav(before=chunk(b"LIST", b"INFOdata" + u32(32)), data=frames(16))
    yield "fmt-18-and-list", wav(fmt_extra=b"\0\0", before=chunk(b"LIST", b"INFOISFT" + u32(4) + b"test"))
    yield "fact-chunk", wav(before=chunk(b"fact", u32(16)))
    yield "two-data-chunks", wav(before=b"data" + u32(4) + frames(1))
    yield "mono", wav(channels=1, data=b"\x05" * 64)
    yield "8-bit", wav(bits=8, data=b"\x05" * 64)
    yield "zero-channels", wav(channels=0, data=b"\x05" * 64)
    yield "zero-bits", wav(bits=0, data=b"\x05" * 64)
    yield "float-format", wav(fmt_tag=3)
    yield "extensible-format", wav(fmt_tag=0xFFFE, fmt_extra=u16(22) + b"\0" * 22)
    yield "rate-0", wav(rate=0, data=frames(16))
    yield "rate-65544", wav(rate=65544, data=frames(16))
    yield "rate-2^31-1", wav(rate=0x7FFFFFFF, data=frames(16))
    yield "rate-2^31", wav(rate=0x80000000, data=frames(16))
    yield "rate-2^32-1", wav(rate=0xFFFFFFFF, data=frames(16))
    for size in (0, 1, 2, 3, 4, 0x7FFFFFFC, 0x7FFFFFFF, 0x80000000, 0x80000002, 0xFFFFFFFC, 0xFFFFFFFE, 0xFFFFFFFF):
        yield f"data-size-{size:#x}", wav(data=frames(4), data_size=size)
    yield "riff-size-0", wav(riff_size=0)
    yield "riff-size-max", wav(riff_size=0xFFFFFFFF)
    yield "rifx", wav(riff=b"RIFX")
    yield "tag-before-28", b"x" * 20 + b"data" + u32(64) + frames(16)
    yield "tag-at-0", b"data" + u32(64) + frames(16)
    yield "tag-only", b"data"
    yield "empty", b""
    for cut in (1, 4, 8, 12, 16, 20, 22, 24, 26, 28, 32, 34, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46):
        yield f"canonical-cut-at-{cut}", canonical[:cut]
    ends_in_tag = wav(before=list_chunk(100), data=b"")[:-8] + b"data"
    yield "tag-in-last-bytes", ends_in_tag
    for n in (1, 2, 3):
        yield f"tag-in-last-bytes-size-{n}-bytes", ends_in_tag + b"\x40\x00\x00"[:n]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):
        os.remove(os.path.join(out, name))
    count = 0
    for name, data in seeds():
        with open(os.path.join(out, name + ".wav"), "wb") as f:
            f.write(data)
        count += 1
    with open(os.path.join(out, ".stamp"), "w") as f:
        f.write(f"{count}\n")


if __name__ == "__main__":
    main()
