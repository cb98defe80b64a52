"""ovnaudio: the four-microphone beamformer and the voice activity detector.

    import numpy as np, ovnaudio
    bf = ovnaudio.Beamformer(16000, layout="line", spacing_cm=4.0, mode=1, look=20.0)
    y = bf.process(x)          # x: (n, 4) int16 or float; y: n int16 samples, bf.latency behind

Every setting of the library is a keyword, named as the command-line tool's
options are (``noise_threshold``, ``vad_enable``, ``intensity`` ...). The
library's diagnostic lines go to the logger ``"ovnaudio"`` (silent until the
program configures logging); a refused setting
raises :class:`Error` with the library's result code.
"""

import logging

# As libraries do: nothing is printed unless the program configures logging.
logging.getLogger("ovnaudio").addHandler(logging.NullHandler())

from ._core import FRAME, LATENCY, BfCore, DoaCore, VadCore, api_version
from ._errors import Error
from ._files import process_file, read_audio, write_audio

__all__ = ["Beamformer", "DirectionFinder", "Vad", "Error", "process_file", "read_audio", "write_audio",
           "FRAME", "LATENCY", "api_version"]

_LAYOUTS = {"line": 0, "circle": 1}
_SENSITIVITIES = {"low": 0, "mid": 1, "high": 2}

# The command-line tool's defaults; the library's own after initialisation.
_DEFAULTS = dict(temperature=20, noise_threshold=-20, vad_enable=0, noise_estimation=0,
                 intensity=1, pf_flow=1, calibration=0, output_gain=0.7, diagonal_loading=10,
                 band_edges=None, band_intensities=None)
_DEFAULT_BAND_EDGES = (6, 48, 80, 128, 160, 256)
_DEFAULT_BAND_INTENSITIES = (1, 1, 1, 1, 1, 1, 1)


def _geometry(layout):
    """(array_geometry, eight position values) of a layout, as the finder takes them."""
    if isinstance(layout, str):
        if layout not in _LAYOUTS:
            raise ValueError("layout must be 'line', 'circle' or four (x, y) positions in cm")
        return _LAYOUTS[layout], [0.0] * 8
    return 2, _positions(layout)


def _positions(layout):
    """Four (x, y) positions in cm, as a flat list of eight floats."""
    flat = [float(v) for pair in layout for v in (pair if hasattr(pair, "__len__") else (pair,))]
    if len(flat) != 8:
        raise ValueError("layout must be 'line', 'circle' or four (x, y) positions in cm")
    return flat


class Beamformer:
    """One beamformer handle.

    ``process(x)`` takes any number of 4-channel frames (an ``(n, 4)`` array
    of int16, or of floats with full scale 1.0) and returns ``n`` int16
    samples; the output lags the input by :attr:`latency` samples across
    calls. :meth:`flush` returns the last ``latency`` samples and starts a new
    stream; :meth:`apply` does a whole signal at once and returns it aligned
    with the input, as the command-line tool does. ``look="auto"`` steers
    every frame with a :class:`DirectionFinder` on the same array (the tool's
    ``--angle auto``).
    """

    latency = LATENCY

    def __init__(self, rate, layout="line", spacing_cm=4.0, mode=0, look=0.0, **settings):
        unknown = set(settings) - set(_DEFAULTS)
        if unknown:
            raise TypeError("unknown setting(s): " + ", ".join(sorted(unknown)))
        self.rate = int(rate)
        self.layout = layout
        self.spacing_cm = float(spacing_cm)
        self.mode = int(mode)
        self.automatic = isinstance(look, str)
        if self.automatic and look != "auto":
            raise ValueError("look must be a number of degrees or 'auto'")
        self._initial_look = 0.0 if self.automatic else float(look)
        self.settings = dict(_DEFAULTS, **settings)
        self._core = BfCore(self.rate, self.spacing_cm)
        self._configure()

    def _configure(self):
        s, core = self.settings, self._core
        core.set_config(int(s["temperature"]), int(s["noise_threshold"]), int(s["noise_estimation"]),
                        float(s["output_gain"]), int(s["vad_enable"]), int(s["diagonal_loading"]))
        if isinstance(self.layout, str):
            if self.layout not in _LAYOUTS:
                raise ValueError("layout must be 'line', 'circle' or four (x, y) positions in cm")
            core.set_shape(_LAYOUTS[self.layout])
        else:
            core.set_positions(_positions(self.layout))
        core.set_mode(self.mode, self._initial_look)
        if self.automatic:
            geometry, positions = _geometry(self.layout)
            core.steer_automatically(geometry, positions, int(s["temperature"]))
        core.set_intensity(int(s["intensity"]))
        core.set_pf_flow(int(s["pf_flow"]))
        core.set_calibration(int(s["calibration"]))
        if s["band_edges"] is not None or s["band_intensities"] is not None:
            edges = s["band_edges"] if s["band_edges"] is not None else _DEFAULT_BAND_EDGES
            levels = s["band_intensities"] if s["band_intensities"] is not None else _DEFAULT_BAND_INTENSITIES
            core.set_band_loading([int(e) for e in edges], [int(i) for i in levels])

    @property
    def look(self):
        """The look direction in degrees (0: the +y axis); may change between calls."""
        return self._core.look

    @look.setter
    def look(self, angle):
        self._core.look = float(angle)

    @property
    def clipped(self):
        """Floating-point input samples clipped to 16 bits (or not finite) so far."""
        return self._core.clipped

    def process(self, x, look=None):
        """Beamforms x, an (n, 4) array; returns n int16 samples."""
        if look is not None:
            self.look = look
        return self._core.process(x)

    def flush(self):
        """The last `latency` samples of the stream; then a fresh stream begins."""
        tail = self._core.flush()
        self.reset()
        return tail

    def reset(self):
        """Back to a freshly initialised and configured beamformer."""
        self._core.restart()
        self._configure()

    def apply(self, x):
        """The whole signal x from a fresh start: n samples aligned with x."""
        import numpy as np

        self.reset()
        out = np.concatenate([self._core.process(x), self._core.flush()])
        self.reset()
        return out[self.latency:]


class DirectionFinder:
    """Where the dominant talker is, frame by frame (the OvnDoa_* finder).

    ``process(x)`` takes an ``(n, 4)`` array like :class:`Beamformer` and
    returns a numpy record array with one entry per completed 128-sample
    frame: ``angle`` (the smoothed track, in the beamformer's look angles),
    ``confidence`` (0..1), ``frame_angle`` (the frame's own peak) and
    ``speech`` (1 when the frame moved the track). A line folds its angles
    into -90..90.
    """

    frame = FRAME

    def __init__(self, rate, layout="line", spacing_cm=4.0, temperature=20):
        import numpy as np

        self._np = np
        geometry, positions = _geometry(layout)
        self.rate = int(rate)
        self._core = DoaCore(self.rate, float(spacing_cm), geometry, positions, int(temperature))

    def _records(self, d):
        return self._np.rec.fromarrays([d["angle"], d["confidence"], d["frame_angle"], d["speech"]],
                                       names="angle,confidence,frame_angle,speech")

    def process(self, x):
        return self._records(self._core.process(x))

    def flush(self):
        """The result of the pending partial frame, padded with silence."""
        return self._records(self._core.flush())

    def reset(self):
        """Forgets the track and the pending input; keeps the set-up."""
        self._core.reset()


class Vad:
    """The voice activity detector on 128-sample frames of mono or two-channel audio.

    ``process(x)`` returns one decision (1 speech, 0 not) per frame completed
    by x; a partial frame waits for the next call, or for :meth:`flush`.
    """

    frame = FRAME

    def __init__(self, rate, sensitivity="mid", channels=1):
        if isinstance(sensitivity, str):
            if sensitivity not in _SENSITIVITIES:
                raise ValueError("sensitivity must be 'low', 'mid', 'high' or 0..2")
            sensitivity = _SENSITIVITIES[sensitivity]
        self.rate = int(rate)
        self.channels = int(channels)
        self._core = VadCore(self.rate, int(sensitivity), self.channels)

    def process(self, x):
        return self._core.process(x)

    def flush(self):
        """The decision of the pending partial frame, padded with silence."""
        return self._core.flush()

    def reset(self):
        self._core.restart()
