"""The Vad class against the command-line tool and across chunked calls."""

import subprocess

import numpy as np
import pytest
import soundfile

import ovnaudio


def segments(decisions, rate, frame=128):
    """(start, end) in seconds of each run of speech frames, as the tool labels them."""
    out, start = [], None
    for i, d in enumerate(list(decisions) + [0]):
        if d and start is None:
            start = i
        elif not d and start is not None:
            out.append((round(start * frame / rate, 6), round(i * frame / rate, 6)))
            start = None
    return out


@pytest.mark.parametrize("sensitivity", ["low", "mid", "high"])
def test_decisions_give_the_tools_segments(cli, scene, tmp_path, sensitivity):
    x, rate = soundfile.read(str(scene), dtype="int16", always_2d=True)
    mono = tmp_path / "mono.wav"
    soundfile.write(str(mono), x[:, 0], rate, subtype="PCM_16")
    labels = tmp_path / "labels.txt"
    subprocess.run([cli, "vad", str(mono), "--sensitivity", sensitivity, "--labels", str(labels), "-q"],
                   check=True, capture_output=True)
    expected = [(float(a), float(b)) for a, b, _ in (line.split("\t") for line in labels.read_text().splitlines())]
    expected = [(round(a, 6), round(b, 6)) for a, b in expected]

    vad = ovnaudio.Vad(rate, sensitivity)
    decisions = np.concatenate([vad.process(x[:, 0]), vad.flush()])
    assert len(decisions) == -(-len(x) // 128)
    got = segments(decisions, rate)
    # The tool's last segment ends at the end of the file, not of the padded frame.
    if got and expected and got[-1][1] > len(x) / rate:
        got[-1] = (got[-1][0], round(len(x) / rate, 6))
    assert got == expected


def test_chunks_and_two_channels():
    rng = np.random.default_rng(8)
    t = np.arange(32000)
    burst = ((np.sin(2 * np.pi * 300 * t / 16000) * (t % 8000 < 4000)) * 8000).astype(np.int16)
    x = np.stack([burst, (rng.standard_normal(len(t)) * 30).astype(np.int16)], axis=1)
    whole = ovnaudio.Vad(16000, 2, channels=2).process(x)
    assert len(whole) == len(x) // 128
    vad = ovnaudio.Vad(16000, 2, channels=2)
    parts = [vad.process(c) for c in np.array_split(x, 91)]
    assert np.array_equal(np.concatenate(parts), whole)
    with pytest.raises(ValueError):
        ovnaudio.Vad(16000, channels=3)
    with pytest.raises(ValueError):
        ovnaudio.Vad(16000, "loud")
    with pytest.raises(ovnaudio.Error):
        ovnaudio.Vad(11025)
