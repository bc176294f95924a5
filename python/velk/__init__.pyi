from os import PathLike
from typing import Any, BinaryIO, Iterable, Iterator, Mapping, Sequence, Union

import numpy as np
import numpy.typing as npt

from ._errors import DamagedDataError as DamagedDataError
from ._errors import Md5MismatchError as Md5MismatchError
from ._errors import NotVelkError as NotVelkError
from ._errors import VelkError as VelkError

FileArg = Union[str, bytes, PathLike[str], PathLike[bytes], BinaryIO]
DType = Union[str, np.dtype[Any], type]
Tags = Union[Mapping[str, Union[str, Sequence[str]]], Iterable[tuple[str, str]], None]

class Info:
    samplerate: int
    channels: int
    bits_per_sample: int
    frames: int
    duration: float
    md5: str
    vendor: str
    tags: dict[str, str]
    tag_list: list[tuple[str, str]]
    cue_sheet: bool
    applications: int
    pictures: int
    ogg: bool
    container: str

class VelkFile:
    mode: str
    closed: bool
    samplerate: int
    channels: int
    bits_per_sample: int
    frames: int
    md5: str
    ogg: bool
    tags: dict[str, str]
    tag_list: list[tuple[str, str]]
    def __init__(self, file: FileArg, mode: str = ..., samplerate: int | None = ..., channels: int | None = ...,
                 bits: int | None = ..., level: int = ..., extra: int = ..., tags: Tags = ..., ogg: bool = ...,
                 threads: int = ..., check_md5: bool = ..., frames: int | None = ...,
                 serial_number: int | None = ..., verify: bool = ...) -> None: ...
    def read(self, frames: int = ..., dtype: DType = ..., always_2d: bool = ..., out: npt.NDArray[Any] | None = ...,
             scaled: bool = ...) -> npt.NDArray[Any]: ...
    def write(self, data: npt.ArrayLike, scaled: bool = ...) -> None: ...
    def seek(self, frames: int, whence: int = ...) -> int: ...
    def tell(self) -> int: ...
    def blocks(self, blocksize: int, overlap: int = ..., frames: int = ..., dtype: DType = ...,
               always_2d: bool = ..., scaled: bool = ...) -> Iterator[npt.NDArray[Any]]: ...
    def close(self) -> None: ...
    def __enter__(self) -> VelkFile: ...
    def __exit__(self, kind: Any, value: Any, traceback: Any) -> None: ...

def read(file: FileArg, frames: int = ..., start: int = ..., stop: int | None = ..., dtype: DType = ...,
         always_2d: bool = ..., out: npt.NDArray[Any] | None = ..., threads: int = ..., scaled: bool = ...,
         check_md5: bool = ...) -> tuple[npt.NDArray[Any], int]: ...
def write(file: FileArg, data: npt.ArrayLike, samplerate: int, bits: int | None = ..., level: int = ...,
          extra: int = ..., tags: Tags = ..., ogg: bool = ..., threads: int = ..., scaled: bool = ...,
          serial_number: int | None = ..., verify: bool = ...) -> None: ...
def info(file: FileArg) -> Info: ...
def blocks(file: FileArg, blocksize: int, overlap: int = ..., frames: int = ..., dtype: DType = ...,
           always_2d: bool = ..., start: int = ..., stop: int | None = ..., threads: int = ..., scaled: bool = ...,
           check_md5: bool = ...) -> Iterator[npt.NDArray[Any]]: ...
