"""The DirectionFinder class and the self-steering beamformer against the
command-line tool (locate --json, beamform --angle auto)."""

import json
import subprocess

import numpy as np
import pytest
import soundfile

import ovnaudio


@pytest.fixture(scope="module")
def talker_at_30(cli, tmp_path_factory):
    path = tmp_path_factory.mktemp("doa") / "scene30.wav"
    subprocess.run([cli, "simulate", str(path), "--duration", "3", "--talker-angle", "30", "--seed", "3"],
                   check=True, capture_output=True)
    return path


@pytest.mark.parametrize("layout,spacing,options", [
    ("line", 4.0, []),
    ("circle", 6.0, ["--layout", "circle", "--spacing", "6"]),
])
def test_the_track_equals_locate(cli, tmp_path, layout, spacing, options):
    scene = tmp_path / "scene.wav"
    subprocess.run([cli, "simulate", str(scene), "--duration", "2", "--talker-angle", "30", "--seed", "3"]
                   + options, check=True, capture_output=True)
    report = json.loads(subprocess.run([cli, "locate", str(scene), "--json"] + options,
                                       check=True, capture_output=True, text=True).stdout)
    x, rate = soundfile.read(str(scene), dtype="int16", always_2d=True)
    finder = ovnaudio.DirectionFinder(rate, layout=layout, spacing_cm=spacing)
    # In chunks that do not line up with the frames: the re-blocking is the finder's.
    parts = [finder.process(c) for c in np.array_split(x, 7)] + [finder.flush()]
    track = np.concatenate(parts).view(np.recarray)
    frames = report["frames"]
    assert len(track) == len(frames)
    assert np.allclose(track.angle, [f["angle"] for f in frames], atol=0.006)
    assert np.array_equal(track.speech.astype(bool), [f["speech"] for f in frames])
    assert track.speech.any() and np.ptp(track.angle) > 1.0  # a talker was found and followed


def test_auto_look_equals_the_tools_angle_auto(cli, talker_at_30, tmp_path):
    tool_out = tmp_path / "auto.wav"
    subprocess.run([cli, "beamform", str(talker_at_30), str(tool_out), "--angle", "auto", "-q"],
                   check=True, capture_output=True)
    expected, _ = soundfile.read(str(tool_out), dtype="int16")
    x, rate = soundfile.read(str(talker_at_30), dtype="int16", always_2d=True)
    bf = ovnaudio.Beamformer(rate, look="auto")
    assert np.array_equal(bf.apply(x), expected)
    with pytest.raises(ValueError):
        ovnaudio.Beamformer(rate, look="north")


def test_refused_set_up_and_reset():
    with pytest.raises(ovnaudio.Error) as e:
        ovnaudio.DirectionFinder(44100)
    assert e.value.code == 0x10000405
    finder = ovnaudio.DirectionFinder(16000, layout="circle", spacing_cm=6.0)
    rng = np.random.default_rng(9)
    x = (rng.standard_normal((4000, 4)) * 3000).astype(np.int16)
    first = finder.process(x)
    finder.reset()
    again = finder.process(x)
    assert np.array_equal(first.angle, again.angle) and len(first) == 4000 // 128
