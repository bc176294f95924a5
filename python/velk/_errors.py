"""The exceptions of the velk package."""


class VelkError(Exception):
    """A file could not be read or written.

    ``state`` names the library state the failure ended in (such as
    ``VELK__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH``), or is empty when
    the failure is not the library's.
    """

    def __init__(self, message: str, state: str = ""):
        super().__init__(message)
        self.state = state


class NotVelkError(VelkError):
    """The input is not a VELK stream (native or in Ogg)."""


class DamagedDataError(VelkError):
    """The stream is damaged: a frame failed its CRC, sync was lost, or it is cut short."""


class Md5MismatchError(VelkError):
    """The audio decoded from start to end does not match the stream's MD5 signature."""
