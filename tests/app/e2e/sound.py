"""Tone analysis of the raw sound that SDL's disk driver writes: the
device's own format, which the program opens as 44,100 Hz, signed 16-bit
in the machine's byte order, two channels interleaved."""

import array
import math

RATE = 44100
WINDOW = RATE // 20


def left_channel(path, seconds=None):
    """The left channel's samples: all of them, or the last seconds'."""
    samples = array.array("h")
    with open(path, "rb") as file:
        if seconds is not None:
            file.seek(0, 2)
            file.seek(max(0, file.tell() - int(seconds * RATE) * 4) // 4 * 4)
        data = file.read()
    # The driver may be mid-write: whole frames only.
    samples.frombytes(data[:len(data) // 4 * 4])
    return samples[0::2]


def goertzel_power(block, hertz):
    """The power of one frequency in the block, relative to a full-scale
    sine (1.0)."""
    coefficient = 2 * math.cos(2 * math.pi * hertz / RATE)
    previous = before = 0.0
    for sample in block:
        previous, before = sample + coefficient * previous - before, previous
    power = previous * previous + before * before - coefficient * previous * before
    return power / (len(block) * len(block) / 4 * 32768.0 * 32768.0)


def tone_runs(samples, tones, threshold=0.01):
    """The tones heard, in order, as (hertz, seconds) runs: each 50 ms window
    names its strongest candidate when that one is clearly present; short
    runs (a window across a change) are left out."""
    runs = []
    for start in range(0, len(samples) - WINDOW + 1, WINDOW):
        block = samples[start:start + WINDOW]
        powers = [(goertzel_power(block, hertz), hertz) for hertz in tones]
        power, hertz = max(powers)
        heard = hertz if power > threshold else None
        if runs and runs[-1][0] == heard:
            runs[-1][1] += 1
        else:
            runs.append([heard, 1])
    return [(hertz, count * WINDOW / RATE) for hertz, count in runs if hertz is not None and count >= 3]


def held_for(samples, hertz, step=RATE // 10, threshold=0.01):
    """For how long, to the end of the samples, the tone has sounded: looked
    at in a window each tenth of a second from the end back."""
    end = len(samples)
    while end >= step and goertzel_power(samples[end - WINDOW:end], hertz) > threshold:
        end -= step
    return (len(samples) - end) / RATE


def peaks(samples, window=RATE // 100):
    """The peak level of each 10 ms window, relative to full scale."""
    return [max(max(block), -min(block)) / 32768.0
            for block in (samples[start:start + window] for start in range(0, len(samples) - window + 1, window))]
