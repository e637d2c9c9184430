# make walk   the walking loops of both walkers, in Octave (builds the plug-ins first)
# make test   every test: unit tests (plain, sanitized, under memcheck), the Octave suite, the
#             simulated cluster, bounded fuzzing
# make sweep  the planar walker's slope sweep (bifurcation diagram)
# make basin  the planar walker's basin of attraction at 3 degrees
# make cluster-test  the simulated cluster (network namespaces; part of make test)
# make bench  kernel and host-call benchmarks
# make fuzz   the fuzz targets, run longer

# --no-history: Octave would otherwise try to save its command history at exit and, where
# ~/.local/share does not exist, print an error line although nothing failed
OCTAVE   := octave-cli --no-history --no-gui --norc --quiet
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
MEXFLAGS := -O2 -std=c++17 -Wall -Wextra -Wpedantic
BUILD    := build
# the nested builds (cmake --build runs make) need not announce every directory they enter
MAKEFLAGS += --no-print-directory

PLANAR_SOURCES  := planar/tavik2.cpp planar/planar_model.cpp
SPATIAL_SOURCES := spatial/tavik3.cpp spatial/spatial_dynamics.cpp spatial/spatial_impact.cpp \
                   spatial/spatial_guard.cpp
HEADERS := $(wildcard host/*.h planar/*.h spatial/*.h)
# help text for the host's help command: a comment-only .m file beside each .mex
HELP_SOURCES := planar/tavik2.m spatial/tavik3.m engine/tavik_walk.m
HELP_FILES   := $(addprefix $(BUILD)/mex/,$(notdir $(HELP_SOURCES)))
vpath %.m $(sort $(dir $(HELP_SOURCES)))

# The walking engine's gateway, built with the engine, both models and the headers of Boost
# (odeint, the integrator) and Eigen.
ENGINE_SOURCES := engine/tavik_walk.cpp $(filter-out engine/tavik_walk.cpp,$(wildcard engine/*.cpp)) \
                  planar/planar_model.cpp spatial/spatial_dynamics.cpp spatial/spatial_impact.cpp \
                  spatial/spatial_guard.cpp
ENGINE_FLAGS   := $(shell pkg-config --cflags eigen3 2>/dev/null || echo -I/usr/include/eigen3)
ENGINE_LIBS    := -pthread

.PHONY: all deps deps-run deps-test plugins unit sanitize octave-test cluster-test test walk sweep \
        basin bench fuzz fuzz-bounded memcheck clean

all: plugins

# what running needs (Octave, a compiler, gnuplot and what its pictures need), and the tests' tools;
# one after the other, as apt runs one install at a time (also under make -j)
deps-run:
	@tools/install-deps.sh run

deps-test deps: deps-run
	@tools/install-deps.sh test

# --- the plug-ins for the real host (Octave's mkoctfile; build_plugins.m does the same from
# within Octave or MATLAB)
plugins: deps-run $(BUILD)/mex/tavik2.mex $(BUILD)/mex/tavik3.mex $(BUILD)/mex/tavik_walk.mex \
         $(HELP_FILES)

$(BUILD)/mex/%.m: %.m
	@mkdir -p $(@D)
	cp $< $@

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

# --- unit tests on the substitute host
unit: deps-test
	cmake -S . -B $(BUILD)/unit -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD)/unit -j $(JOBS)
	ctest --test-dir $(BUILD)/unit --output-on-failure -j $(JOBS)

sanitize: deps-test
	cmake -S . -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=Debug -DTAVIK_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)/asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(BUILD)/asan --output-on-failure -j $(JOBS)

# --- the Octave suite, through the real host
octave-test: plugins deps-test
	$(OCTAVE) tests/octave/run_tests.m

# --- hostile input: bounded fuzzing of both gateways, and the unit tests under memcheck
fuzz-bounded: deps-test
	tests/fuzz/run.sh 60

fuzz: deps-test
	tests/fuzz/run.sh 900

memcheck: unit
	tools/memcheck.sh $(BUILD)/unit

# --- the cluster driver on a simulated cluster: three sshd nodes and a client in network
# namespaces of their own on this machine (needs root)
cluster-test: plugins deps-test
	tests/cluster/run.sh
	tests/cluster/slurm.sh

test: unit sanitize octave-test cluster-test memcheck fuzz-bounded

# --- benchmarks: the models against a pivoted solve and their floor, the host calls against a
# minimal plug-in and plain .m functions
bench: plugins deps-test
	bench/run.sh

# --- the walking loops
walk: plugins
	$(OCTAVE) --eval "addpath('walking'); addpath('$(BUILD)/mex'); walk_main"

sweep: plugins
	@tools/install-deps.sh sweep || echo "octave-parallel not installed: the sweep runs serially"
	$(OCTAVE) --eval "addpath('walking'); addpath('$(BUILD)/mex'); sweep_main"

basin: plugins
	$(OCTAVE) --eval "addpath('walking'); addpath('$(BUILD)/mex'); basin_main"

clean:
	rm -rf $(BUILD)
