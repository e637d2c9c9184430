# The C++ sources of each part, from the repository root. Every build reads this file: the
# Makefiles include it, CMakeLists.txt, setup.py and build_plugins.m parse it, so a new source
# file is added here once. One form only: NAME := files, and NAME += more files on a later line.

# the walkers' equations: pure functions, no host
PLANAR_MODEL_SOURCES  := planar/planar_model.cpp
SPATIAL_MODEL_SOURCES := spatial/spatial_dynamics.cpp spatial/spatial_impact.cpp
SPATIAL_MODEL_SOURCES += spatial/spatial_guard.cpp

# the walking engine on both models (host-free): steps, gaits, batches, rough terrain
ENGINE_SOURCES := engine/step.cpp engine/step_map.cpp engine/fixed_point.cpp
ENGINE_SOURCES += engine/continuation.cpp engine/batch.cpp
ENGINE_SOURCES += engine/terrain.cpp engine/terrain_chain.cpp
ENGINE_SOURCES += engine/spatial_ramp_model.cpp
ENGINE_SOURCES += engine/cascade.cpp
ENGINE_SOURCES += engine/spatial_gait.cpp
ENGINE_SOURCES += engine/interface.cpp engine/arguments.cpp
ENGINE_SOURCES += engine/spatial_control.cpp engine/spatial_continuation.cpp
ENGINE_SOURCES += engine/progress.cpp

# the host gateways (MEX functions), each on a model or on the engine
TAVIK2_SOURCES     := planar/tavik2.cpp
TAVIK3_SOURCES     := spatial/tavik3.cpp
TAVIK_WALK_SOURCES := engine/tavik_walk.cpp engine/tavik_walk_terrain.cpp
TAVIK_WALK_SOURCES += engine/tavik_walk_cascade.cpp
TAVIK_WALK_SOURCES += engine/tavik_walk_spatial.cpp

# the Python module's binding (tavik._core), on the engine
PYTHON_SOURCES := python/tavik/_core.cpp
