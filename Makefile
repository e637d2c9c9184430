# SPDX-License-Identifier: BSD-3-Clause
# make walk   the walking loops of both walkers, in Octave (builds the plug-ins first)
# make check  the inner loop, before each commit: the unit tests, the fast Octave and Python
#             tests and the formatting check, side by side (CONTRIBUTING.md)
# make format the C++ sources formatted in place (clang-format, .clang-format)
# make test   every test: unit tests (plain, sanitized, under memcheck), the Octave suite, the
#             simulated cluster, bounded fuzzing, Ctrl-C in Octave, the Python module's tests, the
#             Octave package installed, used and uninstalled, the docs site built and looked at
#             in a headless browser
# make sweep  the planar walker's slope sweep (bifurcation diagram)
# make cascade  the period-doubling cascade along the slope, branch by branch, with Lyapunov
#             exponents (build/sweep/cascade.png)
# make basin  the planar walker's basin of attraction at 3 degrees
# make spatial  the spatial walker's gait on a 3-degree ramp, its multipliers by mode, the
#             foot-placement controller and a controlled walk (build/spatial/spatial.png)
# make terrain  how long the 3-degree walker lasts on rough terrain (Monte Carlo, Markov chain)
# make cluster-test  the simulated cluster (network namespaces; part of make test)
# make bench  kernel and host-call benchmarks
# make fuzz   the fuzz targets, run longer
# make dist   the toolbox as an Octave package, build/dist/tavik-VERSION.tar.gz (pkg install)
# make docs   the docs site, build/docs/html/index.html

# --no-history: Octave would otherwise try to save its command history at exit and, where
# ~/.local/share does not exist, print an error line although nothing failed
OCTAVE   := octave-cli --no-history --no-gui --norc --quiet
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
BUILD    := build
# the nested builds (cmake --build runs make) need not announce every directory they enter
MAKEFLAGS += --no-print-directory
# a build's compilations run side by side, JOBS at a time, in a make of their own, while the
# phases of make test stay one after the other; under an outer make -j (make check) the nested
# make shares the outer one's jobs instead
PARALLEL = $(if $(findstring --jobserver,$(MAKEFLAGS)),,-j$(JOBS))

# the sources, header folders and flags of each part (sources.mk, which every build reads)
include sources.mk
CXX_FLAGS := $(OPTIMISE_FLAGS) $(CXX_STANDARD) $(WARNING_FLAGS)
MEXFLAGS  := $(CXX_FLAGS)
INCLUDE_FOLDERS := $(sort $(PLANAR_MODEL_INCLUDES) $(SPATIAL_MODEL_INCLUDES) $(ENGINE_INCLUDES) \
                     $(HOST_INCLUDES) $(FILES_INCLUDES) \
                     $(dir $(TAVIK2_SOURCES) $(TAVIK3_SOURCES) $(TAVIK_WALK_SOURCES)))
HEADERS := $(wildcard $(addsuffix /*.h,$(patsubst %/,%,$(INCLUDE_FOLDERS))))
# help text for the host's help command: a comment-only .m file beside each .mex
HELP_FILES   := $(addprefix $(BUILD)/mex/,$(notdir $(PLUGIN_HELP)))
vpath %.m $(sort $(dir $(PLUGIN_HELP)))

# The engine (both models and the walking engine, with the headers of Boost, Eigen, Spectra and
# Random123) is compiled once per configuration into a static library that the plug-ins, the
# Python module and the unit tests link: plain (the flags the plug-ins have always been built
# with) and sanitized (AddressSanitizer and UBSan, for make sanitize and the sanitized Python
# tests). The sanitized build optimises with -Og, GCC's level for debugging: the checks are the
# same at every level, and the engine's heaviest files compile in half the time they take at -O1.
ENGINE_FLAGS    := $(shell pkg-config --cflags eigen3 2>/dev/null || echo -I/usr/include/eigen3)
ENGINE_LIBS     := -pthread
ENGINE_CXXFLAGS := $(CXX_FLAGS) -fPIC -pthread $(addprefix -I,$(ENGINE_INCLUDES)) $(ENGINE_FLAGS)
SANITIZE_FLAGS  := -Og -g -fsanitize=address,undefined -fno-sanitize-recover=undefined \
                   -fno-omit-frame-pointer
ENGINE_OBJECTS   = $(PLANAR_MODEL_SOURCES:.cpp=.o) $(SPATIAL_MODEL_SOURCES:.cpp=.o) \
                   $(ENGINE_SOURCES:.cpp=.o)
ENGINE_LIB      := $(BUILD)/engine/libtavik_engine.a
ENGINE_ASAN_LIB := $(BUILD)/engine-asan/libtavik_engine.a

.PHONY: all deps deps-run deps-test plugins unit sanitize octave-test cluster-test cluster-figures \
        test walk sweep \
        basin terrain bench fuzz fuzz-bounded memcheck clean interrupt-test \
        check format format-check octave-test-fast python-test-fast

all: plugins

$(ENGINE_LIB): $(addprefix $(BUILD)/engine/,$(ENGINE_OBJECTS))
	@rm -f $@
	$(AR) rcs $@ $^

$(ENGINE_ASAN_LIB): $(addprefix $(BUILD)/engine-asan/,$(ENGINE_OBJECTS))
	@rm -f $@
	$(AR) rcs $@ $^

$(BUILD)/engine/%.o: %.cpp
	@mkdir -p $(@D)
	$(CXX) $(ENGINE_CXXFLAGS) -MMD -MP -c -o $@ $<

$(BUILD)/engine-asan/%.o: %.cpp
	@mkdir -p $(@D)
	$(CXX) $(filter-out $(OPTIMISE_FLAGS),$(ENGINE_CXXFLAGS)) $(SANITIZE_FLAGS) -MMD -MP -c -o $@ $<

# what each object includes, as the compiler found it (-MMD)
-include $(wildcard $(BUILD)/engine/*/*.d $(BUILD)/engine/*/*/*.d $(BUILD)/engine-asan/*/*.d \
                    $(BUILD)/engine-asan/*/*/*.d)

# what running needs (Octave, a compiler, gnuplot and what its pictures need), and the tests' tools;
# one after the other, as apt runs one install at a time (also under make -j)
deps-run:
	@tools/install-deps.sh run

deps-test deps: deps-run
	@tools/install-deps.sh test

# --- the plug-ins for the real host (Octave's mkoctfile; build_plugins.m does the same from
# within Octave or MATLAB)
.PHONY: plugin-files
plugins: deps-run
	@$(MAKE) $(PARALLEL) plugin-files

plugin-files: $(BUILD)/mex/tavik2.mex $(BUILD)/mex/tavik3.mex $(BUILD)/mex/tavik_walk.mex \
              $(BUILD)/mex/tavik_file.mex $(HELP_FILES)

$(BUILD)/mex/%.m: %.m
	@mkdir -p $(@D)
	cp $< $@

# (each gateway's sources compiled on their own, side by side, and linked with the plain library;
# each gateway sees only the header folders it needs)
MEX_OBJ := $(BUILD)/mex/obj
mex_objects = $(addprefix $(MEX_OBJ)/,$(1:.cpp=.o))
$(call mex_objects,$(TAVIK2_SOURCES)): MEX_INCLUDES = $(HOST_INCLUDES) $(PLANAR_MODEL_INCLUDES)
$(call mex_objects,$(TAVIK3_SOURCES)): MEX_INCLUDES = $(HOST_INCLUDES) $(SPATIAL_MODEL_INCLUDES)
$(call mex_objects,$(TAVIK_WALK_SOURCES)): MEX_INCLUDES = $(HOST_INCLUDES) $(ENGINE_INCLUDES)
$(call mex_objects,$(TAVIK_WALK_SOURCES)): MEX_EXTRA_FLAGS = $(ENGINE_FLAGS)
$(call mex_objects,$(TAVIK_FILE_SOURCES)): MEX_INCLUDES = $(HOST_INCLUDES) $(FILES_INCLUDES)

$(MEX_OBJ)/%.o: %.cpp $(HEADERS)
	@mkdir -p $(@D)
	CXXFLAGS="$(MEXFLAGS)" mkoctfile --mex -c $(addprefix -I,$(MEX_INCLUDES)) $(MEX_EXTRA_FLAGS) \
	  -o $@ $<

$(BUILD)/mex/tavik2.mex: $(call mex_objects,$(TAVIK2_SOURCES)) $(ENGINE_LIB)
	mkoctfile --mex -o $@ $^

$(BUILD)/mex/tavik3.mex: $(call mex_objects,$(TAVIK3_SOURCES)) $(ENGINE_LIB)
	mkoctfile --mex -o $@ $^

$(BUILD)/mex/tavik_walk.mex: $(call mex_objects,$(TAVIK_WALK_SOURCES)) $(ENGINE_LIB)
	mkoctfile --mex -o $@ $^ $(ENGINE_LIBS)

# (the results store's files: the gateway and its file layer, no engine)
$(BUILD)/mex/tavik_file.mex: $(call mex_objects,$(TAVIK_FILE_SOURCES))
	mkoctfile --mex -o $@ $^

# --- unit tests on the substitute host, linking the engine's library of the same configuration
unit: deps-test
	@$(MAKE) $(PARALLEL) $(ENGINE_LIB)
	cmake -S . -B $(BUILD)/unit -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTAVIK_ENGINE_LIBRARY=$(CURDIR)/$(ENGINE_LIB) >/dev/null
	cmake --build $(BUILD)/unit -j $(JOBS)
	ctest --test-dir $(BUILD)/unit --output-on-failure -j $(JOBS)

sanitize: deps-test
	@$(MAKE) $(PARALLEL) $(ENGINE_ASAN_LIB)
	cmake -S . -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=Debug -DTAVIK_SANITIZE=ON \
	  -DTAVIK_ENGINE_LIBRARY=$(CURDIR)/$(ENGINE_ASAN_LIB) >/dev/null
	cmake --build $(BUILD)/asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(BUILD)/asan --output-on-failure -j $(JOBS)

# --- the Octave suite, through the real host, in three Octaves side by side, JOBS at a time: the
# build script's test (it compiles every plug-in on one core, for minutes), the rough-terrain file
# (the longest of the others) and the rest. make test runs the build script's test beside the
# clusters instead (below)
OCTAVE_OWN_RUNS := test_build_script test_terrain
.PHONY: octave-test-build-script octave-test-terrain octave-test-others octave-test-but-build-script
octave-test: plugins deps-test
	@$(MAKE) -j $(JOBS) --output-sync=target octave-test-build-script octave-test-terrain \
	  octave-test-others

octave-test-but-build-script: plugins deps-test
	@$(MAKE) -j $(JOBS) --output-sync=target octave-test-terrain octave-test-others

octave-test-build-script:
	TAVIK_OCTAVE_TESTS=test_build_script $(NICE) $(OCTAVE) tests/octave/run_tests.m

octave-test-terrain:
	TAVIK_OCTAVE_TESTS=test_terrain $(OCTAVE) tests/octave/run_tests.m

octave-test-others:
	TAVIK_OCTAVE_SKIP="$(OCTAVE_OWN_RUNS)" $(OCTAVE) tests/octave/run_tests.m

# --- hostile input: bounded fuzzing of both gateways, and the unit tests under memcheck
fuzz-bounded: deps-test
	tests/fuzz/run.sh 60

fuzz: deps-test
	tests/fuzz/run.sh 900

# (the test executables under valgrind, JOBS at a time)
memcheck: unit
	JOBS=$(JOBS) tools/memcheck.sh $(BUILD)/unit

# --- the cluster driver on a simulated cluster: three sshd nodes and a client in network
# namespaces of their own on this machine (needs root)
cluster-test: plugins deps-test
	tests/cluster/run.sh
	tests/cluster/slurm.sh

# the clusters leave a third of two cores idle (their nodes wait on one another, on sshd and
# slurmd, on time limits and heartbeats): the build script's test, which compiles on one core
# for minutes, takes that time at the lowest priority, so that the clusters' own timing is as it
# is when they run alone
.PHONY: cluster-test-and-build-script
cluster-test-and-build-script: plugins deps-test
	@$(MAKE) -j 2 --output-sync=target cluster-test octave-test-build-script NICE="nice -n 19"

# the figures of the runs across machines (tasks per second and efficiency on 1, 2 and 3 nodes,
# over SSH and through Slurm): about a minute of work on each, so not part of make test
cluster-figures: plugins deps-test
	tests/cluster/run.sh figures
	TAVIK_CLUSTER_FIGURES=1 tests/cluster/slurm.sh

# --- Ctrl-C in a real Octave session: long engine runs interrupted, the session going on
interrupt-test: plugins deps-test
	tests/interrupt/run.sh

# every test: the Python tests last (package-test and python-test are below). First the tests'
# packages are installed while both engine libraries compile (they need only the compiler that
# make walk installs; apt keeps about one core busy, mostly waiting on the disk)
.PHONY: test-prepare engine-libraries
test: test-prepare unit sanitize octave-test-but-build-script cluster-test-and-build-script \
      memcheck fuzz-bounded interrupt-test package-test python-test docs-test

test-prepare: deps-run
	@$(MAKE) -j $$(($(JOBS) + 1)) --output-sync=target deps-test engine-libraries

engine-libraries: $(ENGINE_LIB) $(ENGINE_ASAN_LIB)

# --- the inner loop (CONTRIBUTING.md): the unit tests (an incremental build), the Octave suite's
# and the Python tests' fast cases (the slow ones are marked: a test file's slow list, pytest's
# slow marker) and the formatting check, side by side, each part's output in one piece.
# CHECK_HOOKS: more targets to run with them; the licence line of every source file by default
CHECK_HOOKS ?= licence-check
check:
	@$(MAKE) -j $(JOBS) --output-sync=target format-check unit octave-test-fast python-test-fast \
	  $(CHECK_HOOKS)

# every source file the project wrote carries its SPDX licence line (tools/spdx.py adds it)
.PHONY: licence-check
licence-check:
	@python3 tools/spdx.py --check

octave-test-fast: plugins deps-test
	TAVIK_OCTAVE_FAST=1 $(OCTAVE) tests/octave/run_tests.m

# the checked-in C++ (git's list of files; outside a clone, the sources in the usual folders)
FORMAT_SOURCES = $(or $(shell git ls-files -- '*.cpp' '*.h' 2>/dev/null), \
                   $(wildcard */*.cpp */*.h */*/*.cpp */*/*.h))
format-check:
	@clang-format --dry-run -Werror $(FORMAT_SOURCES) && \
	  echo "format-check: $(words $(FORMAT_SOURCES)) C++ files formatted as .clang-format says"

format:
	clang-format -i $(FORMAT_SOURCES)

# --- benchmarks: the models against a pivoted solve and their floor, the host calls against a
# minimal plug-in and plain .m functions
bench: plugins deps-test
	bench/run.sh

# --- the Python module tavik (bindings/python/): the engine and the models from the same sources,
# built into build/python for use without installing (PYTHONPATH=build/python); pip install . builds
# the same through setup.py. Debian's interpreter by default, whose packages install-deps.sh
# installs; PYTHON=... for another one with pybind11 and numpy.
PYTHON        ?= $(firstword $(wildcard /usr/bin/python3) python3)
PY_BUILD      := $(BUILD)/python
PY_SOURCES    := $(PYTHON_SOURCES)
PY_FILES      := $(wildcard $(addprefix bindings/python/tavik/,*.py *.pyi py.typed))
PY_CXXFLAGS    = $(CXX_FLAGS) -fPIC -fvisibility=hidden $(addprefix -I,$(ENGINE_INCLUDES)) \
                 $(ENGINE_FLAGS) $(shell $(PYTHON) -m pybind11 --includes)
PY_EXT         = $(PY_BUILD)/tavik/_core$(shell $(PYTHON) -c \
                 "import sysconfig; print(sysconfig.get_config_var('EXT_SUFFIX'))")
PY_ASAN_BUILD := $(BUILD)/python-asan
# the version: package/DESCRIPTION's, written into the module as tavik/_version.py
VERSION       := $(shell sed -n 's/^Version:[[:space:]]*//p' package/DESCRIPTION)

.PHONY: python python-test

python:
	@tools/install-deps.sh python
	@$(MAKE) $(PY_BUILD)/.built

PY_OBJECTS      = $(addprefix $(PY_BUILD)/obj/,$(PY_SOURCES:.cpp=.o))
PY_ASAN_OBJECTS = $(addprefix $(PY_ASAN_BUILD)/obj/,$(PY_SOURCES:.cpp=.o))

$(PY_BUILD)/.built: $(PY_OBJECTS) $(ENGINE_LIB) $(PY_FILES) package/DESCRIPTION
	@mkdir -p $(PY_BUILD)/tavik
	$(CXX) -shared -o $(PY_EXT) $(PY_OBJECTS) $(ENGINE_LIB) -pthread
	cp $(PY_FILES) $(PY_BUILD)/tavik/
	printf '__version__ = "%s"\n' "$(VERSION)" >$(PY_BUILD)/tavik/_version.py
	@touch $@

$(PY_BUILD)/obj/%.o: %.cpp $(HEADERS)
	@mkdir -p $(@D)
	$(CXX) $(PY_CXXFLAGS) -c -o $@ $<

# the module under AddressSanitizer and UBSan: the interpreter is not built with them, so the
# runtime is preloaded; Python's own allocations at exit are not ours, hence detect_leaks=0
$(PY_ASAN_BUILD)/.built: $(PY_ASAN_OBJECTS) $(ENGINE_ASAN_LIB) $(PY_FILES) package/DESCRIPTION
	@mkdir -p $(PY_ASAN_BUILD)/tavik
	$(CXX) -fsanitize=address,undefined -shared -o $(PY_ASAN_BUILD)/tavik/$(notdir $(PY_EXT)) \
	  $(PY_ASAN_OBJECTS) $(ENGINE_ASAN_LIB) -pthread
	cp $(PY_FILES) $(PY_ASAN_BUILD)/tavik/
	printf '__version__ = "%s"\n' "$(VERSION)" >$(PY_ASAN_BUILD)/tavik/_version.py
	@touch $@

$(PY_ASAN_BUILD)/obj/%.o: %.cpp $(HEADERS)
	@mkdir -p $(@D)
	$(CXX) $(filter-out $(OPTIMISE_FLAGS),$(PY_CXXFLAGS)) $(SANITIZE_FLAGS) -c -o $@ $<

# pytest over build/python (the Octave comparisons need the plug-ins) and, beside it, the tests
# again with the sanitized module, but for the comparisons with Octave (whose process the preload
# would also reach), each run's output in one piece; the two modules compiled side by side, JOBS
# at a time (after deps-test, which installs Python's packages too: apt runs one install at a
# time, also under make -j)
.PHONY: python-test-plain python-test-sanitized
python-test: plugins deps-test
	@tools/install-deps.sh python
	@$(MAKE) -j$(JOBS) $(PY_BUILD)/.built $(PY_ASAN_BUILD)/.built
	@$(MAKE) -j 2 --output-sync=target python-test-plain python-test-sanitized

python-test-plain:
	PYTHONPATH=$(PY_BUILD) TAVIK_OCTAVE="$(OCTAVE)" $(PYTHON) -m pytest -q -p no:cacheprovider tests/python

python-test-sanitized:
	LD_PRELOAD=$$($(CXX) -print-file-name=libasan.so):$$($(CXX) -print-file-name=libubsan.so) \
	  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  PYTHONPATH=$(PY_ASAN_BUILD) TAVIK_SANITIZED=1 $(PYTHON) -m pytest -q -p no:cacheprovider \
	  -m "not octave" tests/python

# the module with the benchmarks' helpers (_bench_step, _bench_planar_rows: the engine timed
# without Python), for make bench only; the module users import has none of them
PY_BENCH_BUILD := $(BUILD)/python-bench
.PHONY: python-bench
python-bench: python
	@$(MAKE) $(PY_BENCH_BUILD)/.built

$(PY_BENCH_BUILD)/.built: $(PY_BUILD)/.built $(PY_SOURCES) $(HEADERS)
	@mkdir -p $(PY_BENCH_BUILD)/tavik
	$(CXX) $(PY_CXXFLAGS) -DTAVIK_BENCH_HELPERS -c -o $(PY_BENCH_BUILD)/_core.o $(PY_SOURCES)
	$(CXX) -shared -o $(PY_BENCH_BUILD)/tavik/$(notdir $(PY_EXT)) $(PY_BENCH_BUILD)/_core.o \
	  $(ENGINE_LIB) -pthread
	cp $(PY_BUILD)/tavik/*.py $(PY_BUILD)/tavik/*.pyi $(PY_BUILD)/tavik/py.typed $(PY_BENCH_BUILD)/tavik/
	@touch $@

# the fast cases only (make check): those pytest's slow marker does not name, on the plain module
python-test-fast: plugins deps-test
	@$(MAKE) python
	PYTHONPATH=$(PY_BUILD) TAVIK_OCTAVE="$(OCTAVE)" $(PYTHON) -m pytest -q -p no:cacheprovider \
	  -m "not slow" tests/python

# toolbox/walking/option_table.m from the engine's tables of options and of the walkers'
# parameters (engine/interface.h), after a change to them; tests/octave/test_engine.m fails while
# they differ
.PHONY: interface
interface: plugins
	$(OCTAVE) --eval "addpath('tools'); addpath('$(BUILD)/mex'); write_option_table('toolbox/walking/option_table.m')"

# --- the walking loops
walk: plugins
	$(OCTAVE) --eval "addpath('toolbox'); tavik_path; addpath('$(BUILD)/mex'); walk_main"

sweep: plugins
	@tools/install-deps.sh sweep || echo "octave-parallel not installed: the sweep runs serially"
	$(OCTAVE) --eval "addpath('toolbox'); tavik_path; addpath('$(BUILD)/mex'); sweep_main"

basin: plugins
	$(OCTAVE) --eval "addpath('toolbox'); tavik_path; addpath('$(BUILD)/mex'); basin_main"

.PHONY: cascade
cascade: plugins
	$(OCTAVE) --eval "addpath('toolbox'); tavik_path; addpath('$(BUILD)/mex'); cascade_main"

.PHONY: spatial
spatial: plugins
	$(OCTAVE) --eval "addpath('toolbox'); tavik_path; addpath('$(BUILD)/mex'); spatial_main"

# --- the toolbox as an Octave package: make dist writes build/dist/tavik-VERSION.tar.gz (the
# version in package/DESCRIPTION); package-test installs it into a temporary package prefix,
# uses it from /tmp (help, a gait, figures, an animation) and uninstalls it
.PHONY: dist package-test
dist:
	@tools/make-dist.sh

package-test: dist deps-run
	tests/package/run.sh

terrain: plugins
	$(OCTAVE) --eval "addpath('toolbox'); tavik_path; addpath('$(BUILD)/mex'); terrain_main"

# --- the docs site: the README, the guides and references of docs/, the Python reference from the
# module's docstrings and the Octave/MATLAB reference from the functions' help, into
# build/docs/html (Sphinx with MyST); docs-test looks at it in a headless browser (screenshots of
# the front page and the Octave reference in build/docs/screenshots)
.PHONY: docs docs-test
docs: deps-test
	@$(MAKE) python
	tools/make-docs.sh

docs-test: docs
	tests/docs/run.sh

clean:
	rm -rf $(BUILD)
