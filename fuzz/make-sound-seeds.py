#!/usr/bin/env python3
"""Writes the seed files of the archive reading fuzz target into a folder.

One small file (a few hundred frames of two tones) per container and sample
format hushpad-cli takes: WAV PCM 16, 24 and 32-bit, float and double,
extensible, with extra chunks, RF64, Wave64, AIFF and AIFC (big- and
little-endian), mono and stereo; FLAC 16 and 24-bit with a comment and a
picture when the flac and metaflac programs are installed (scripts/setup.sh
installs them). Also files the program refuses: a three-channel file, one
at 8000 Hz, and WAV files of other codings (Microsoft ADPCM, A-law, µ-law,
extensible with an A-law subformat); and a FLAC file whose STREAMINFO
gives no length (total samples 0, an encoder that did not know it).

Usage: make-sound-seeds.py OUTPUT_FOLDER
"""
import math
import os
import shutil
import struct
import subprocess
import sys

RATE = 22050
FRAMES = 160


def samples(channels, frames=FRAMES):
    out = []
    for f in range(frames):
        t = f / RATE
        out.append(0.4 * math.sin(2 * math.pi * 440 * t))
        if channels > 1:
            out.append(0.3 * math.sin(2 * math.pi * 620 * t + 1))
        if channels > 2:
            out.append(0.1)
    if frames > 40:
        out[40 * channels] = 0.9  # a click
    return out


def encode(values, kind, big=False):
    e = ">" if big else "<"
    if kind == "f32":
        return struct.pack(e + "%df" % len(values), *values)
    if kind == "f64":
        return struct.pack(e + "%dd" % len(values), *values)
    bits = {"s16": 16, "s24": 24, "s32": 32}[kind]
    out = bytearray()
    for v in values:
        q = max(-(1 << (bits - 1)), min((1 << (bits - 1)) - 1, round(v * (1 << (bits - 1)))))
        b = q.to_bytes(4, "big" if big else "little", signed=True)
        out += b[4 - bits // 8:] if big else b[:bits // 8]
    return bytes(out)


def chunk(cid, body):
    return cid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def fmt_body(kind, channels, rate, extensible=False):
    width = {"s16": 2, "s24": 3, "s32": 4, "f32": 4, "f64": 8}[kind]
    tag = 3 if kind.startswith("f") else 1
    body = struct.pack("<HHIIHH", 0xFFFE if extensible else tag, channels, rate, rate * channels * width,
                       channels * width, width * 8)
    if extensible:
        guid = struct.pack("<I", tag) + bytes.fromhex("00001000800000aa00389b71")
        body += struct.pack("<HHI", 22, width * 8, 3 if channels == 2 else 4) + guid
    return body


def wav(kind, channels, rate=RATE, extensible=False, before=b"", after=b""):
    data = encode(samples(channels), kind)
    body = b"WAVE" + chunk(b"fmt ", fmt_body(kind, channels, rate, extensible)) + before + chunk(b"data", data) + after
    return b"RIFF" + struct.pack("<I", len(body)) + body


def coded_wav(tag, channels, extensible_tag=None):
    # A WAV of another coding than PCM or float: 8-bit A-law or µ-law, or
    # Microsoft ADPCM (4-bit, blocks of 256 bytes per channel, the standard
    # coefficients); the bytes are the 8-bit image of the tones.
    data = bytes((int(v * 127) & 0xFF) for v in samples(channels))
    if tag == 2:
        align = 256 * channels
        per_block = (align - 7 * channels) * 8 // (4 * channels) + 2
        coefficients = [(256, 0), (512, -256), (0, 0), (192, 64), (240, 0), (460, -208), (392, -232)]
        extra = struct.pack("<HH", per_block, len(coefficients))
        extra += b"".join(struct.pack("<hh", a, b) for a, b in coefficients)
        body = struct.pack("<HHIIHHH", 2, channels, RATE, RATE * align // per_block, align, 4, len(extra)) + extra
        data = (data * 4)[:align * 2]
    elif extensible_tag is not None:
        guid = struct.pack("<I", extensible_tag) + bytes.fromhex("00001000800000aa00389b71")
        body = struct.pack("<HHIIHH", 0xFFFE, channels, RATE, RATE * channels, channels, 8)
        body += struct.pack("<HHI", 22, 8, 3 if channels == 2 else 4) + guid
    else:
        body = struct.pack("<HHIIHHH", tag, channels, RATE, RATE * channels, channels, 8, 0)
    riff = b"WAVE" + chunk(b"fmt ", body) + (chunk(b"fact", struct.pack("<I", FRAMES)) if tag != 1 else b"")
    riff += chunk(b"data", data)
    return b"RIFF" + struct.pack("<I", len(riff)) + riff


def without_length(flac):
    # STREAMINFO (the first block, after "fLaC" and its 4-byte header): from
    # byte 18, 20 bits of rate, 3 of channels, 5 of bits per sample and 36
    # of total samples, here set to 0.
    assert flac[:4] == b"fLaC" and flac[4] & 0x7F == 0
    packed = int.from_bytes(flac[18:26], "big") & ~((1 << 36) - 1)
    return flac[:18] + packed.to_bytes(8, "big") + flac[26:]


def rf64(kind, channels):
    data = encode(samples(channels), kind)
    fmt = chunk(b"fmt ", fmt_body(kind, channels, RATE))
    riff = 4 + 36 + len(fmt) + 8 + len(data)
    ds64 = chunk(b"ds64", struct.pack("<QQQI", riff, len(data), FRAMES, 0))
    return b"RF64" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE" + ds64 + fmt + b"data" + struct.pack("<I", 0xFFFFFFFF) + data


def w64(kind, channels):
    tail = bytes.fromhex("f3acd3118cd100c04f8edb8a")

    def c(name, body):
        pad = (8 - len(body) % 8) % 8
        return name + tail + struct.pack("<Q", 24 + len(body)) + body + b"\0" * pad

    body = (b"wave" + tail + c(b"fmt ", fmt_body(kind, channels, RATE)) +
            c(b"data", encode(samples(channels), kind)))
    riff = bytes.fromhex("72696666" "2e91cf11a5d628db04c10000")
    return riff + struct.pack("<Q", 24 + len(body)) + body


def extended(rate):
    # The 80-bit extended float of AIFF's COMM chunk.
    exponent = 16383 + rate.bit_length() - 1
    mantissa = rate << (64 - rate.bit_length())
    return struct.pack(">HQ", exponent, mantissa)


def aiff(kind, channels, compression=None):
    bits = {"s16": 16, "s24": 24, "s32": 32, "f32": 32, "f64": 64}[kind]
    comm = struct.pack(">hIh", channels, FRAMES, bits) + extended(RATE)
    if compression:
        comm += compression + b"\x00\x00"
    little = compression == b"sowt"
    data = encode(samples(channels), kind, big=not little)
    chunks = b""
    for cid, body in ((b"COMM", comm), (b"NAME", b"seed"), (b"SSND", b"\0" * 8 + data)):
        chunks += cid + struct.pack(">I", len(body)) + body + (b"\0" if len(body) % 2 else b"")
    form = (b"AIFC" + b"FVER" + struct.pack(">II", 4, 0xA2805140) if compression else b"AIFF") + chunks
    return b"FORM" + struct.pack(">I", len(form)) + form


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {
        "wav-s16-stereo.wav": wav("s16", 2),
        "wav-s16-mono.wav": wav("s16", 1),
        "wav-s24-stereo.wav": wav("s24", 2),
        "wav-s32-mono.wav": wav("s32", 1),
        "wav-f32-stereo.wav": wav("f32", 2),
        "wav-f64-mono.wav": wav("f64", 1),
        "wavex-s24-stereo.wav": wav("s24", 2, extensible=True),
        "wav-s24-chunks.wav": wav("s24", 2, before=chunk(b"bext", b"b" * 32) + chunk(b"LIST", b"INFOINAM\x05\0\0\0seed\0"),
                                  after=chunk(b"cue ", struct.pack("<I", 0)) + chunk(b"smpl", b"s" * 36)),
        "rf64-s24-stereo.wav": rf64("s24", 2),
        "w64-f32-stereo.w64": w64("f32", 2),
        "aiff-s24-stereo.aiff": aiff("s24", 2),
        "aifc-sowt-s16-mono.aifc": aiff("s16", 1, b"sowt"),
        "aifc-fl32-stereo.aifc": aiff("f32", 2, b"fl32"),
        "wav-three-channels.wav": wav("s16", 3),
        "wav-8000.wav": wav("s16", 2, rate=8000),
        "wav-adpcm-stereo.wav": coded_wav(2, 2),
        "wav-alaw-mono.wav": coded_wav(6, 1),
        "wav-mulaw-stereo.wav": coded_wav(7, 2),
        "wavex-alaw-stereo.wav": coded_wav(0xFFFE, 2, extensible_tag=6),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    if shutil.which("flac") and shutil.which("metaflac"):
        for name, kind, channels in (("flac-s16-stereo", "s16", 2), ("flac-s24-mono", "s24", 1)):
            source = os.path.join(out, name + ".tmp.wav")
            target = os.path.join(out, name + ".flac")
            with open(source, "wb") as f:
                f.write(wav(kind, channels))
            subprocess.run(["flac", "-s", "-f", "--no-padding", "--no-seektable", "-o", target, source], check=True)
            os.remove(source)
            subprocess.run(["metaflac", "--set-tag=TITLE=seed", "--add-padding=16", target], check=True)
        with open(os.path.join(out, "flac-s16-stereo.flac"), "rb") as f:
            flac = f.read()
        with open(os.path.join(out, "flac-s16-no-length.flac"), "wb") as f:
            f.write(without_length(flac))
    else:
        print("make-sound-seeds.py: flac or metaflac missing, no FLAC seeds", file=sys.stderr)
    open(os.path.join(out, ".stamp"), "w").close()


if __name__ == "__main__":
    main()
