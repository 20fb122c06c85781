#!/usr/bin/env python3
"""Writes the fuzzer's starting corpus: a few tiny RIFF/WAVE images of each shape the reader knows.

Run from anywhere; writes into fuzz/corpus next to this script. The files are committed, so this
runs only when the corpus should change.
"""
import pathlib
import struct

GUID_SUFFIX = bytes([0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71])


def chunk(chunk_id, body, size=None, pad=True):
    out = chunk_id + struct.pack("<I", len(body) if size is None else size) + body
    return out + b"\0" if pad and len(body) % 2 else out


def riff(*chunks, size=None):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if size is None else size) + body


def fmt(tag, channels, rate, bits, extra=b""):
    block_align = channels * ((bits + 7) // 8)
    return chunk(b"fmt ", struct.pack("<HHIIHH", tag, channels, rate, rate * block_align, block_align, bits) + extra)


def extensible(sub_tag, channels, rate, bits, valid_bits):
    extra = struct.pack("<HHIH", 22, valid_bits, 0, sub_tag) + GUID_SUFFIX
    return fmt(0xFFFE, channels, rate, bits, extra)


def samples(count):
    return bytes((i * 37 + 11) % 256 for i in range(count))


CORPUS = {
    "pcm8_mono.wav": riff(fmt(1, 1, 8000, 8), chunk(b"data", samples(8))),
    "pcm16_stereo_list.wav": riff(chunk(b"LIST", samples(5)), fmt(1, 2, 44100, 16), chunk(b"data", samples(16)),
                                  chunk(b"LIST", samples(3), pad=False)),
    "float_stereo_fact.wav": riff(fmt(3, 2, 48000, 32, struct.pack("<H", 0)), chunk(b"fact", struct.pack("<I", 2)),
                                  chunk(b"data", samples(16))),
    "extensible_pcm24_in_32.wav": riff(extensible(1, 2, 96000, 32, 24), chunk(b"data", samples(16))),
    "extensible_float_8ch.wav": riff(extensible(3, 8, 22050, 32, 32), chunk(b"data", samples(32))),
    "pcm24_data_to_end.wav": riff(fmt(1, 1, 1000, 24), chunk(b"data", samples(9), size=0xFFFFFFFF), size=0),
    "pcm12_in_16_stereo.wav": riff(fmt(1, 2, 8000, 12), chunk(b"data", samples(16))),
    "pcm20_in_24_mono.wav": riff(fmt(1, 1, 44100, 20), chunk(b"data", samples(12))),
    "pcm16_12ch.wav": riff(fmt(1, 12, 48000, 16), chunk(b"data", samples(48))),
    "data_before_fmt.wav": riff(chunk(b"data", samples(4)), fmt(1, 1, 11025, 16), chunk(b"data", samples(4))),
}

if __name__ == "__main__":
    directory = pathlib.Path(__file__).resolve().parent / "corpus"
    directory.mkdir(exist_ok=True)
    for name, image in CORPUS.items():
        (directory / name).write_bytes(image)
