# SPDX-License-Identifier: BSD-3-Clause
"""Type stubs of the compiled part of tavik (use the tavik package itself)."""
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np

class PlanarParams:
    M: float
    Mp: float
    g: float
    L: float
    alpha: float
    slope: float
    c: float
    def __init__(self, *values: float) -> None: ...

class SpatialParams:
    M: float
    Mp: float
    g: float
    l: float  # noqa: E741
    slope: float
    w: float
    def __init__(self, *values: float) -> None: ...

class Settings:
    RelTol: float
    AbsTol: float
    GuardTol: float
    MinAhead: float
    MaxTime: float
    RollLimit: float
    NewtonTol: float
    MaxNewton: int
    Threads: int
    MaxSteps: int
    Block: int
    RepeatTol: float
    PeriodTol: float
    SettleTol: float
    ParamTol: float
    MinStep: float
    OnRange: bool
    MaxSolverSteps: int
    LyapunovSteps: int
    ChainTol: float
    ChainRefine: int
    ProgressInterval: float
    def __init__(self) -> None: ...
    def copy(self) -> Settings: ...

class Parameter:
    slope: Parameter
    mass_ratio: Parameter
    leg_length: Parameter
    damping: Parameter

Walker = Union[PlanarParams, SpatialParams]
Progress = Optional[Callable[[int, int], Any]]

def planar_dynamics(q: np.ndarray, params: PlanarParams) -> np.ndarray: ...
def planar_impact(q: np.ndarray, params: PlanarParams) -> np.ndarray: ...
def planar_guard(q: np.ndarray, params: PlanarParams) -> np.ndarray: ...
def spatial_dynamics(q: np.ndarray, params: SpatialParams) -> np.ndarray: ...
def spatial_impact(q: np.ndarray, params: SpatialParams) -> np.ndarray: ...
def spatial_guard(q: np.ndarray, params: SpatialParams) -> np.ndarray: ...
def progress_line(what: str, done: int, total: int, unit: str, seconds: float) -> str: ...
def check_input(params: Walker, settings: Settings) -> str: ...
def commands() -> List[Dict[str, Any]]: ...
def kind_of(names: List[str], named: Optional[Tuple[int, float, str]]) -> str: ...
def check_walker(command: str, kind: str) -> None: ...
def bad_input(command: str, detail: str) -> str: ...
def own_gait_not_found(lost: str) -> str: ...
def run(command: str, params: Walker, settings: Settings, max_steps_given: bool,
        given: List[Any], progress: Progress = None, jacobian: bool = True,
        units: Sequence[str] = ()) -> Dict[str, Any]: ...
def batch_threads(settings: Settings) -> int: ...
def step(params: Walker, q: np.ndarray, settings: Settings) -> Dict[str, Any]: ...

class SpatialParameter:
    width: SpatialParameter
    slope: SpatialParameter
    mass_ratio: SpatialParameter

