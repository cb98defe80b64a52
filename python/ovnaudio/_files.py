"""Sound files for the package: reading through libsndfile (python3-soundfile),
writing 16-bit output atomically, and one whole file through the beamformer.

Output files follow the command-line tool's rules: the container comes from
the destination's extension (16-bit PCM, Vorbis for Ogg), else the input's
container if it takes 16-bit PCM, else WAV; the data goes to a temporary file
beside the destination that replaces it only once complete.
"""

import os
import tempfile

import numpy as np
import soundfile

_EXTENSIONS = {"wav": "WAV", "wave": "WAV", "flac": "FLAC", "aif": "AIFF", "aiff": "AIFF",
               "au": "AU", "snd": "AU", "caf": "CAF", "w64": "W64", "rf64": "RF64",
               "ogg": "OGG", "oga": "OGG"}


def read_audio(path):
    """(samples, rate, container): float64 samples of shape (n, channels),
    full scale 1.0, exactly as libsndfile reads them."""
    with soundfile.SoundFile(path) as f:
        data = f.read(dtype="float64", always_2d=True)
        return data, f.samplerate, f.format


def _output_format(path, like):
    ext = os.path.splitext(path)[1][1:].lower()
    if ext in _EXTENSIONS:
        container = _EXTENSIONS[ext]
        return container, ("VORBIS" if container == "OGG" else "PCM_16")
    if like and soundfile.check_format(like, "PCM_16"):
        return like, "PCM_16"
    return "WAV", "PCM_16"


def write_audio(path, samples, rate, like=None):
    """Writes int16 samples ((n,) or (n, channels)) to path, atomically."""
    samples = np.asarray(samples)
    container, subtype = _output_format(path, like)
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", suffix=".part", dir=folder)
    try:
        with os.fdopen(fd, "wb") as raw:
            channels = 1 if samples.ndim == 1 else samples.shape[1]
            with soundfile.SoundFile(raw, "w", samplerate=int(rate), channels=channels,
                                     format=container, subtype=subtype) as f:
                f.write(samples)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except FileNotFoundError:
            pass
        raise


def process_file(src, dst, **settings):
    """Beamforms the 4-channel file src into the mono 16-bit file dst, aligned
    with the input as the command-line tool does by default. The keywords are
    Beamformer's. Returns a dict: frames, rate, duration (s), clipped."""
    from . import Beamformer

    samples, rate, container = read_audio(src)
    if samples.shape[1] != 4:
        raise ValueError(f"{src} has {samples.shape[1]} channel(s); the beamformer needs 4")
    bf = Beamformer(rate, **settings)
    out = bf.apply(samples)
    write_audio(dst, out, rate, like=container)
    return {"frames": int(samples.shape[0]), "rate": int(rate),
            "duration": samples.shape[0] / float(rate), "clipped": int(bf.clipped)}
