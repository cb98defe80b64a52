"""The Beamformer class against the command-line tool and against itself."""

import logging
import subprocess
import threading

import numpy as np
import pytest
import soundfile

import ovnaudio

CASES = [
    ("mode0", dict(mode=0, look=20.0), ["--mode", "0", "--angle", "20"]),
    ("mode1_circle", dict(mode=1, look=20.0, layout="circle", spacing_cm=6.0),
     ["--mode", "1", "--angle", "20", "--layout", "circle", "--spacing", "6"]),
    ("mode3_tuned", dict(mode=3, look=20.0, intensity=3, vad_enable=1, noise_estimation=1, calibration=1,
                         output_gain=0.5, diagonal_loading=20),
     ["--mode", "3", "--angle", "20", "--intensity", "3", "--vad-enable", "1", "--noise-estimation", "1",
      "--calibration", "1", "--output-gain", "0.5", "--diagonal-loading", "20"]),
    ("positions_bands", dict(mode=0, layout=[(-5, 0), (-1.5, 0.5), (1.5, 0.5), (5, 0)],
                             band_edges=[4, 20, 40, 64, 96, 120], band_intensities=[2, 1, 1, 3, 1, 1, 2]),
     ["--layout", "-5,0,-1.5,0.5,1.5,0.5,5,0", "--band-edges", "4,20,40,64,96,120",
      "--band-intensities", "2,1,1,3,1,1,2"]),
]


def read_int16(path):
    data, rate = soundfile.read(str(path), dtype="int16", always_2d=True)
    return data, rate


@pytest.mark.parametrize("name,settings,options", CASES, ids=[c[0] for c in CASES])
def test_equals_the_command_line_tool(cli, scene, tmp_path, name, settings, options):
    tool_out = tmp_path / "tool.wav"
    subprocess.run([cli, "beamform", str(scene), str(tool_out), "-q"] + options, check=True, capture_output=True)
    expected = read_int16(tool_out)[0][:, 0]

    x, rate = read_int16(scene)
    bf = ovnaudio.Beamformer(rate, **settings)
    assert np.array_equal(bf.apply(x), expected)

    # The streaming calls give the same samples, `latency` later.
    streamed = np.concatenate([bf.process(x), bf.flush()])
    assert np.array_equal(streamed[bf.latency:], expected)

    py_out = tmp_path / "python.wav"
    stats = ovnaudio.process_file(str(scene), str(py_out), **settings)
    assert np.array_equal(read_int16(py_out)[0][:, 0], expected)
    assert stats["frames"] == len(expected) and stats["rate"] == rate


def test_chunks_of_any_length_equal_one_call():
    rng = np.random.default_rng(3)
    x = (rng.standard_normal((16000, 4)) * 2000).astype(np.int16)
    whole = ovnaudio.Beamformer(16000, mode=0, look=-30).process(x)
    bf = ovnaudio.Beamformer(16000, mode=0, look=-30)
    cuts = np.cumsum(rng.integers(0, 300, size=200))
    cuts = cuts[cuts < len(x)]
    parts = [bf.process(chunk) for chunk in np.split(x, cuts)]
    assert sum(len(p) for p in parts) == len(x)
    assert np.array_equal(np.concatenate(parts), whole)


def test_float_and_strided_input_read_like_int16():
    rng = np.random.default_rng(4)
    x = (rng.standard_normal((3000, 4)) * 3000).astype(np.int16)
    expected = ovnaudio.Beamformer(16000).process(x)
    for view in (x.astype(np.float32) / 32768.0, x.astype(np.float64) / 32768.0,
                 np.asfortranarray(x), np.repeat(x, 2, axis=1)[:, ::2]):
        assert np.array_equal(ovnaudio.Beamformer(16000).process(view), expected)


def test_float_input_is_clipped_and_non_finite_samples_become_zero():
    x = np.zeros((256, 4))
    x[10, 0] = 2.0
    x[11, 1] = np.nan
    x[12, 2] = -np.inf
    bf = ovnaudio.Beamformer(16000)
    bf.process(x)
    assert bf.clipped == 3


@pytest.mark.parametrize("settings,code", [
    (dict(intensity=9), 0x10000318),
    (dict(output_gain=-1.0), 0x10000306),
    (dict(pf_flow=2), 0x10000320),
    (dict(mode=5), 0x10000316),
    (dict(calibration=3), 0x10000321),
])
def test_refused_settings_raise_with_the_library_code(settings, code):
    with pytest.raises(ovnaudio.Error) as e:
        ovnaudio.Beamformer(16000, **settings)
    assert e.value.code == code
    assert e.value.line.startswith("[ALGO_MSG_ERR]")
    assert e.value.line in str(e.value)


def test_arguments_the_library_never_sees_are_python_errors():
    with pytest.raises(ovnaudio.Error) as e:
        ovnaudio.Beamformer(44100)
    assert e.value.code == -1
    with pytest.raises(TypeError):
        ovnaudio.Beamformer(16000, intensty=2)
    with pytest.raises(ValueError):
        ovnaudio.Beamformer(16000, layout="triangle")
    bf = ovnaudio.Beamformer(16000)
    with pytest.raises(ValueError):
        bf.process(np.zeros((10, 2), np.int16))
    with pytest.raises(TypeError):
        bf.process(np.zeros((10, 4), np.int32))


def test_library_lines_go_to_logging_not_standard_output(capfd, caplog):
    with caplog.at_level(logging.INFO, logger="ovnaudio"):
        with pytest.raises(ovnaudio.Error):
            ovnaudio.Beamformer(16000, intensity=9)
    assert capfd.readouterr().out == ""
    errors = [r for r in caplog.records if r.name == "ovnaudio" and r.levelno == logging.ERROR]
    assert len(errors) == 1 and "[SetAdaptiveIntensity]" in errors[0].getMessage()


def test_two_threads_give_the_results_of_one_after_the_other():
    rng = np.random.default_rng(5)
    inputs = [(rng.standard_normal((32000, 4)) * 2500).astype(np.int16) for _ in range(2)]
    settings = [dict(mode=0, look=10.0), dict(mode=3, look=-40.0, intensity=2)]
    expected = [ovnaudio.Beamformer(16000, **s).process(x) for s, x in zip(settings, inputs)]
    got = [None, None]

    def work(i):
        bf = ovnaudio.Beamformer(16000, **settings[i])
        got[i] = np.concatenate([bf.process(c) for c in np.array_split(inputs[i], 37)])

    threads = [threading.Thread(target=work, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(np.array_equal(g, e) for g, e in zip(got, expected))


def test_reset_and_a_moving_look_in_mode_1():
    rng = np.random.default_rng(6)
    x = (rng.standard_normal((4096, 4)) * 2000).astype(np.int16)
    bf = ovnaudio.Beamformer(16000, mode=1, look=0.0)
    first = bf.process(x)
    bf.reset()
    assert np.array_equal(bf.process(x), first)
    bf.reset()
    bf.process(x[:2048])
    steered = bf.process(x[2048:], look=60.0)
    assert bf.look == 60.0
    assert not np.array_equal(steered, first[2048:])
