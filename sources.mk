# The C++ sources of each part, the folders their headers are in, what each plug-in, the engine's
# library and the Python module are made of, and the compiler flags, from the repository root.
# Every build reads this file: the Makefiles include it, CMakeLists.txt, setup.py, build_plugins.m
# and tools/make-dist.sh parse it, so a new source file, header folder, plug-in or flag is added
# here once. One form only: NAME := words, and NAME += more words on a later line.

# the walkers' equations, pure functions, no host: the planar walker (its legs' mass at mid-leg),
# the planar walker with its legs' mass at any point and their inertia (planar_ab), the spatial one
PLANAR_MODEL_SOURCES    := models/planar/planar_model.cpp
PLANAR_AB_MODEL_SOURCES := models/planar_ab/planar_ab_model.cpp
SPATIAL_MODEL_SOURCES   := models/spatial/spatial_dynamics.cpp models/spatial/spatial_impact.cpp
SPATIAL_MODEL_SOURCES   += models/spatial/spatial_guard.cpp

# the walking engine on the models (host-free): steps, gaits, batches, rough terrain
ENGINE_SOURCES := engine/step.cpp engine/step_map.cpp engine/fixed_point.cpp
ENGINE_SOURCES += engine/continuation.cpp engine/batch.cpp
ENGINE_SOURCES += engine/terrain.cpp engine/terrain_chain.cpp
ENGINE_SOURCES += engine/spatial_ramp_model.cpp
ENGINE_SOURCES += engine/cascade.cpp engine/planar_ab.cpp
ENGINE_SOURCES += engine/spatial_gait.cpp
ENGINE_SOURCES += engine/interface.cpp engine/arguments.cpp engine/commands.cpp
ENGINE_SOURCES += engine/spatial_control.cpp engine/spatial_continuation.cpp
ENGINE_SOURCES += engine/progress.cpp

# the host gateways (MEX functions), each on a model or on the engine
TAVIK2_SOURCES     := bindings/mex/tavik2.cpp
TAVIK3_SOURCES     := bindings/mex/tavik3.cpp
TAVIK_WALK_SOURCES := bindings/mex/tavik_walk.cpp
# the results store's files, opened only relative to a folder it holds (no model, no engine)
TAVIK_FILE_SOURCES := bindings/mex/tavik_file.cpp

# the results store's file layer under it (plain POSIX, host-free)
FILES_SOURCES := bindings/files/safe_files.cpp

# the Python module's binding (tavik._core), on the engine
PYTHON_SOURCES := bindings/python/tavik/_core.cpp

# the folders each part's headers are in (-I): a part sees its own; the gateways (which have none
# of their own) the host seam's and those of the parts they are built with
PLANAR_MODEL_INCLUDES    := models/planar
PLANAR_AB_MODEL_INCLUDES := models/planar_ab
SPATIAL_MODEL_INCLUDES   := models/spatial
ENGINE_INCLUDES          := engine models/planar models/spatial models/planar_ab
HOST_INCLUDES            := bindings/host
FILES_INCLUDES           := bindings/files

# what each product is made of: the parts above by name (PART for PART_SOURCES and
# PART_INCLUDES), in the order they are compiled and linked. The plug-ins (NAME.mex): a gateway
# and the parts it calls, on the host seam (HOST_INCLUDES) and the headers of those parts
PLUGINS := tavik2 tavik3 tavik_walk tavik_file
tavik2_PARTS     := TAVIK2 PLANAR_MODEL
tavik3_PARTS     := TAVIK3 SPATIAL_MODEL
tavik_walk_PARTS := TAVIK_WALK ENGINE PLANAR_MODEL SPATIAL_MODEL PLANAR_AB_MODEL
tavik_file_PARTS := TAVIK_FILE FILES
# the Python module's compiled part (tavik._core)
PYTHON_MODULE_PARTS := PYTHON ENGINE PLANAR_MODEL SPATIAL_MODEL PLANAR_AB_MODEL
# the engine's library (libtavik_engine.a, once per configuration): the Makefile's plug-ins, its
# Python module and the unit tests link it for the parts of theirs that it holds. A product with
# ENGINE among its parts also needs the engine's own headers (Eigen, Boost, Spectra, Random123)
# and its threads (-pthread)
ENGINE_LIBRARY_PARTS := PLANAR_MODEL SPATIAL_MODEL PLANAR_AB_MODEL ENGINE

# each plug-in's help (a comment-only .m file of its name, copied beside the .mex) and the
# function an interrupted tavik_walk run calls to save its partial result
PLUGIN_HELP := bindings/mex/tavik2.m bindings/mex/tavik3.m bindings/mex/tavik_walk.m
PLUGIN_HELP += bindings/mex/tavik_walk_save.m bindings/mex/tavik_file.m

# the compiler's flags in every build: the language, the optimisation the plug-ins are built with,
# the warnings (make check and CI keep them clean)
CXX_STANDARD   := -std=c++17
OPTIMISE_FLAGS := -O2
WARNING_FLAGS  := -Wall -Wextra -Wpedantic -Werror=return-type -Werror=switch
