# SPDX-License-Identifier: BSD-3-Clause
# make walk   the walking loops of both walkers, in Octave (builds the plug-ins first)
# make test   every test: unit tests (plain, sanitized, under memcheck), the Octave suite, the
#             simulated cluster, bounded fuzzing, Ctrl-C in Octave, the Python module's tests, the
#             Octave package installed, used and uninstalled
# make sweep  the planar walker's slope sweep (bifurcation diagram)
# make basin  the planar walker's basin of attraction at 3 degrees
# make terrain  how long the 3-degree walker lasts on rough terrain (Monte Carlo, Markov chain)
# make cluster-test  the simulated cluster (network namespaces; part of make test)
# make bench  kernel and host-call benchmarks
# make fuzz   the fuzz targets, run longer
# make dist   the toolbox as an Octave package, build/dist/tavik-VERSION.tar.gz (pkg install)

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
HELP_SOURCES := planar/tavik2.m spatial/tavik3.m engine/tavik_walk.m engine/tavik_walk_save.m
HELP_FILES   := $(addprefix $(BUILD)/mex/,$(notdir $(HELP_SOURCES)))
vpath %.m $(sort $(dir $(HELP_SOURCES)))

# The walking engine's gateway, built with the engine, both models and the headers of Boost
# (odeint, the integrator) and Eigen.
ENGINE_SOURCES := engine/tavik_walk.cpp $(filter-out engine/tavik_walk.cpp,$(wildcard engine/*.cpp)) \
                  planar/planar_model.cpp spatial/spatial_dynamics.cpp spatial/spatial_impact.cpp \
                  spatial/spatial_guard.cpp
ENGINE_FLAGS   := $(shell pkg-config --cflags eigen3 2>/dev/null || echo -I/usr/include/eigen3)
ENGINE_LIBS    := -pthread

.PHONY: all deps deps-run deps-test plugins unit sanitize octave-test cluster-test cluster-figures \
        test walk sweep \
        basin terrain bench fuzz fuzz-bounded memcheck clean interrupt-test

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

# the figures of the runs across machines (tasks per second and efficiency on 1, 2 and 3 nodes,
# over SSH and through Slurm): about a minute of work on each, so not part of make test
cluster-figures: plugins deps-test
	tests/cluster/run.sh figures
	TAVIK_CLUSTER_FIGURES=1 tests/cluster/slurm.sh

# --- Ctrl-C in a real Octave session: long engine runs interrupted, the session going on
interrupt-test: plugins deps-test
	tests/interrupt/run.sh

test: unit sanitize octave-test cluster-test memcheck fuzz-bounded interrupt-test

# --- benchmarks: the models against a pivoted solve and their floor, the host calls against a
# minimal plug-in and plain .m functions
bench: plugins deps-test
	bench/run.sh

# --- the Python module tavik (python/): the engine and the models from the same sources, built
# into build/python for use without installing (PYTHONPATH=build/python); pip install . builds
# the same through setup.py. Debian's interpreter by default, whose packages install-deps.sh
# installs; PYTHON=... for another one with pybind11 and numpy.
PYTHON        ?= $(firstword $(wildcard /usr/bin/python3) python3)
PY_BUILD      := $(BUILD)/python
PY_SOURCES    := python/tavik/_core.cpp $(filter-out engine/tavik_walk%.cpp,$(ENGINE_SOURCES))
PY_FILES      := $(wildcard python/tavik/*.py python/tavik/*.pyi python/tavik/py.typed)
PY_CXXFLAGS    = -O2 -std=c++17 -fPIC -fvisibility=hidden -Wall -Wextra -Wpedantic \
                 -Iengine -Iplanar -Ispatial $(ENGINE_FLAGS) $(shell $(PYTHON) -m pybind11 --includes)
PY_EXT         = $(PY_BUILD)/tavik/_core$(shell $(PYTHON) -c \
                 "import sysconfig; print(sysconfig.get_config_var('EXT_SUFFIX'))")
PY_ASAN_BUILD := $(BUILD)/python-asan

.PHONY: python python-test

python:
	@tools/install-deps.sh python
	@$(MAKE) $(PY_BUILD)/.built

PY_OBJECTS      = $(addprefix $(PY_BUILD)/obj/,$(PY_SOURCES:.cpp=.o))
PY_ASAN_OBJECTS = $(addprefix $(PY_ASAN_BUILD)/obj/,$(PY_SOURCES:.cpp=.o))
PY_ASAN_FLAGS  := -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined \
                  -fno-omit-frame-pointer

$(PY_BUILD)/.built: $(PY_OBJECTS) $(PY_FILES)
	@mkdir -p $(PY_BUILD)/tavik
	$(CXX) -shared -o $(PY_EXT) $(PY_OBJECTS) -pthread
	cp $(PY_FILES) $(PY_BUILD)/tavik/
	@touch $@

$(PY_BUILD)/obj/%.o: %.cpp $(HEADERS) $(wildcard engine/*.h)
	@mkdir -p $(@D)
	$(CXX) $(PY_CXXFLAGS) -c -o $@ $<

# the module under AddressSanitizer and UBSan: the interpreter is not built with them, so the
# runtime is preloaded; Python's own allocations at exit are not ours, hence detect_leaks=0
$(PY_ASAN_BUILD)/.built: $(PY_ASAN_OBJECTS) $(PY_FILES)
	@mkdir -p $(PY_ASAN_BUILD)/tavik
	$(CXX) -fsanitize=address,undefined -shared -o $(PY_ASAN_BUILD)/tavik/$(notdir $(PY_EXT)) \
	  $(PY_ASAN_OBJECTS) -pthread
	cp $(PY_FILES) $(PY_ASAN_BUILD)/tavik/
	@touch $@

$(PY_ASAN_BUILD)/obj/%.o: %.cpp $(HEADERS) $(wildcard engine/*.h)
	@mkdir -p $(@D)
	$(CXX) $(subst -O2,,$(PY_CXXFLAGS)) $(PY_ASAN_FLAGS) -c -o $@ $<

# pytest over build/python (the Octave comparisons need the plug-ins), then the tests again with
# the sanitized module, but for the comparisons with Octave (whose process the preload would
# also reach)
# (the module is built after deps-test, which installs Python's packages too: apt runs one
# install at a time, also under make -j)
python-test: plugins deps-test
	@$(MAKE) python
	@$(MAKE) $(PY_ASAN_BUILD)/.built
	PYTHONPATH=$(PY_BUILD) TAVIK_OCTAVE="$(OCTAVE)" $(PYTHON) -m pytest -q -p no:cacheprovider python/tests
	LD_PRELOAD=$$($(CXX) -print-file-name=libasan.so):$$($(CXX) -print-file-name=libubsan.so) \
	  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  PYTHONPATH=$(PY_ASAN_BUILD) TAVIK_SANITIZED=1 $(PYTHON) -m pytest -q -p no:cacheprovider \
	  -m "not octave" python/tests

# make test runs the Python tests last
test: python-test

# --- the walking loops
walk: plugins
	$(OCTAVE) --eval "addpath('walking'); addpath('$(BUILD)/mex'); walk_main"

sweep: plugins
	@tools/install-deps.sh sweep || echo "octave-parallel not installed: the sweep runs serially"
	$(OCTAVE) --eval "addpath('walking'); addpath('$(BUILD)/mex'); sweep_main"

basin: plugins
	$(OCTAVE) --eval "addpath('walking'); addpath('$(BUILD)/mex'); basin_main"

# --- the toolbox as an Octave package: make dist writes build/dist/tavik-VERSION.tar.gz (the
# version in package/DESCRIPTION); package-test installs it into a temporary package prefix,
# uses it from /tmp (help, a gait, figures, an animation) and uninstalls it
.PHONY: dist package-test
dist:
	@tools/make-dist.sh

package-test: dist deps-run
	tests/package/run.sh

test: package-test
terrain: plugins
	$(OCTAVE) --eval "addpath('walking'); addpath('$(BUILD)/mex'); terrain_main"

# --- every source file names its licence (SPDX-License-Identifier); tools/spdx.py adds the line
.PHONY: licence-check
licence-check:
	@python3 tools/spdx.py --check

clean:
	rm -rf $(BUILD)
