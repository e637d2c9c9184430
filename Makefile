# make walk   the walking loops of both walkers, in Octave (builds the plug-ins first)
# make test   every test: unit tests (plain and sanitized), the Octave suite, bounded fuzzing
# make sweep  the planar walker's slope sweep (bifurcation diagram)
# make basin  the planar walker's basin of attraction at 3 degrees
# make bench  kernel and host-call benchmarks
# make fuzz   the fuzz targets, run longer

OCTAVE   := octave-cli --no-gui --norc --quiet
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
MEXFLAGS := -O2 -std=c++17 -Wall -Wextra -Wpedantic
BUILD    := build

PLANAR_SOURCES  := planar/tavik2.cpp planar/planar_model.cpp
SPATIAL_SOURCES := spatial/tavik3.cpp spatial/spatial_dynamics.cpp spatial/spatial_impact.cpp \
                   spatial/spatial_guard.cpp
HEADERS := $(wildcard host/*.h planar/*.h spatial/*.h)

# The walking engine's gateway, linked with the engine, both models and the ODE solver library.
ENGINE_SOURCES := engine/tavik_walk.cpp $(filter-out engine/tavik_walk.cpp,$(wildcard engine/*.cpp)) \
                  planar/planar_model.cpp spatial/spatial_dynamics.cpp spatial/spatial_impact.cpp \
                  spatial/spatial_guard.cpp
ENGINE_FLAGS   := $(shell pkg-config --cflags eigen3 2>/dev/null || echo -I/usr/include/eigen3)
ENGINE_LIBS    := -pthread

.PHONY: all deps plugins unit sanitize octave-test test walk sweep basin bench fuzz fuzz-bounded memcheck \
        clean

all: plugins

deps:
	@tools/install-deps.sh

# --- the plug-ins for the real host (Octave's mkoctfile; build_plugins.m does the same from
# within Octave or MATLAB)
plugins: deps $(BUILD)/mex/tavik2.mex $(BUILD)/mex/tavik3.mex $(BUILD)/mex/tavik_walk.mex \
         $(BUILD)/mex/tavik_walk.m

$(BUILD)/mex/tavik2.mex: $(PLANAR_SOURCES) $(HEADERS)
	@mkdir -p $(@D)
	CXXFLAGS="$(MEXFLAGS)" mkoctfile --mex -Ihost -Iplanar -o $@ $(PLANAR_SOURCES)

$(BUILD)/mex/tavik3.mex: $(SPATIAL_SOURCES) $(HEADERS)
	@mkdir -p $(@D)
	CXXFLAGS="$(MEXFLAGS)" mkoctfile --mex -Ihost -Ispatial -o $@ $(SPATIAL_SOURCES)

$(BUILD)/mex/tavik_walk.mex: $(ENGINE_SOURCES) $(HEADERS) $(wildcard engine/*.h)
	@mkdir -p $(@D)
	CXXFLAGS="$(MEXFLAGS)" mkoctfile --mex -Ihost -Iengine -Iplanar -Ispatial $(ENGINE_FLAGS) -o $@ \
	  $(ENGINE_SOURCES) $(ENGINE_LIBS)

# the help text (help tavik_walk) beside the plug-in
$(BUILD)/mex/tavik_walk.m: engine/tavik_walk.m
	@mkdir -p $(@D)
	cp $< $@

# --- unit tests on the substitute host
unit: deps
	cmake -S . -B $(BUILD)/unit -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD)/unit -j $(JOBS)
	ctest --test-dir $(BUILD)/unit --output-on-failure -j $(JOBS)

sanitize: deps
	cmake -S . -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=Debug -DTAVIK_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)/asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(BUILD)/asan --output-on-failure -j $(JOBS)

# --- the Octave suite, through the real host
octave-test: plugins
	$(OCTAVE) tests/octave/run_tests.m

# --- hostile input: bounded fuzzing of both gateways, and the unit tests under memcheck
fuzz-bounded: deps
	tests/fuzz/run.sh 60

fuzz: deps
	tests/fuzz/run.sh 900

memcheck: unit
	tools/memcheck.sh $(BUILD)/unit

test: unit sanitize octave-test memcheck fuzz-bounded

# --- benchmarks: the models against a pivoted solve and their floor, the host calls against a
# minimal plug-in and plain .m functions
bench: plugins
	bench/run.sh

# --- the walking loops
walk: plugins
	$(OCTAVE) --eval "addpath('walking'); addpath('$(BUILD)/mex'); walk_main"

sweep: plugins
	@tools/install-deps.sh octave-parallel || echo "octave-parallel not installed: the sweep runs serially"
	$(OCTAVE) --eval "addpath('walking'); addpath('$(BUILD)/mex'); sweep_main"

basin: plugins
	$(OCTAVE) --eval "addpath('walking'); addpath('$(BUILD)/mex'); basin_main"

clean:
	rm -rf $(BUILD)
