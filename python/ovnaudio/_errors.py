"""The exception the package raises when the library refuses a call."""


class Error(RuntimeError):
    """A call of the library failed.

    ``code`` is the library's result code (an ``OVNBF_ERR_*`` value for the
    beamformer, -1 for the detector and for an initialisation that returned
    no handle); ``line`` is the diagnostic line the library printed, if any.
    """

    def __init__(self, message, code, line=""):
        super().__init__(message)
        self.code = code
        self.line = line
