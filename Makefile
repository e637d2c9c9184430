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
# what installs the packages a command needs (build-check runs the build without it)
INSTALL_DEPS := tools/install-deps.sh
# the nested builds (cmake --build runs make) need not announce every directory they enter
MAKEFLAGS += --no-print-directory
# a build's compilations run side by side, JOBS at a time, in a make of their own, while the
# phases of make test stay one after the other; under an outer make -j (make check, make -jN) the
# nested make (and cmake --build's) shares the outer one's jobs instead: $(call parallel,N) where
# another count than JOBS is meant. A recipe line that runs a nested make without $(MAKE) in it
# starts with + so that the nested make is handed the jobs
parallel = $(if $(findstring --jobserver,$(MAKEFLAGS)),,-j$(1))
PARALLEL = $(call parallel,$(JOBS))

# the sources, header folders and flags of each part, and what each product is made of
# (sources.mk, which every build reads; parts.mk's functions give a product's sources, header
# folders and flags from its parts)
include sources.mk parts.mk
CXX_FLAGS := $(OPTIMISE_FLAGS) $(CXX_STANDARD) $(WARNING_FLAGS)
MEXFLAGS  := $(CXX_FLAGS)
INCLUDE_FOLDERS := $(sort $(patsubst %/,%,$(HOST_INCLUDES) \
                     $(foreach product,$(PLUGINS:%=%_PARTS) PYTHON_MODULE_PARTS, \
                       $(call includes_of,$($(product))) $(dir $(call sources_of,$($(product)))))))
HEADERS := $(wildcard $(addsuffix /*.h,$(INCLUDE_FOLDERS)))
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
ENGINE_CXXFLAGS := $(CXX_FLAGS) -fPIC -pthread \
                   $(addprefix -I,$(call includes_of,$(ENGINE_LIBRARY_PARTS))) $(ENGINE_FLAGS)
SANITIZE_FLAGS  := -Og -g -fsanitize=address,undefined -fno-sanitize-recover=undefined \
                   -fno-omit-frame-pointer
ENGINE_OBJECTS   = $(patsubst %.cpp,%.o,$(call sources_of,$(ENGINE_LIBRARY_PARTS)))
ENGINE_LIB      := $(BUILD)/engine/libtavik_engine.a
ENGINE_ASAN_LIB := $(BUILD)/engine-asan/libtavik_engine.a

.PHONY: all deps deps-engine deps-run deps-test deps-python deps-docs plugins unit sanitize octave-test \
        cluster-test cluster-figures test walk sweep \
        basin terrain bench fuzz fuzz-bounded memcheck clean interrupt-test \
        check format format-check octave-test-fast python-test-fast

all: plugins

# Each library is built by one make of its own (JOBS at a time, or in an outer make -j's jobs),
# before anything links it: every target whose recipe links a library, or runs a make that does,
# has the library's target among its prerequisites, so that it is up to date (and those makes
# leave it alone) before any of them starts, and no two makes ever build it side by side. A
# plain make runs one recipe at a time: there a target whose nested make builds the library with
# the rest of its work (the plug-ins, the Python module) may leave it to that make, which then
# compiles the library's objects beside its own, and names the library's target only under
# make -j, $$(call in_jobs,TARGET) among its prerequisites (known once the jobserver is, at their
# second expansion)
.SECONDEXPANSION:
in_jobs = $(if $(findstring --jobserver,$(MAKEFLAGS)),$(1))
.PHONY: engine-library engine-asan-library
engine-library: deps-engine
	@$(MAKE) $(PARALLEL) $(ENGINE_LIB)

engine-asan-library: deps-engine
	@$(MAKE) $(PARALLEL) $(ENGINE_ASAN_LIB)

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

# what compiling the engine needs (a compiler, the engine's headers), what running needs (Octave,
# gnuplot and what its pictures need), the tests' tools and the Python module's; one after the
# other, as apt runs one install at a time (also under make -j)
deps-engine:
	@$(INSTALL_DEPS) engine

deps-run: deps-engine
	@$(INSTALL_DEPS) run

deps-test deps: deps-run
	@$(INSTALL_DEPS) test

deps-python: deps-engine
	@$(INSTALL_DEPS) python

deps-docs: deps-python
	@$(INSTALL_DEPS) docs

# --- the plug-ins for the real host (Octave's mkoctfile; build_plugins.m does the same from
# within Octave or MATLAB)
.PHONY: plugin-files
plugins: deps-run $$(call in_jobs,engine-library)
	@$(MAKE) $(PARALLEL) plugin-files

plugin-files: $(PLUGINS:%=$(BUILD)/mex/%.mex) $(HELP_FILES)

$(BUILD)/mex/%.m: %.m
	@mkdir -p $(@D)
	cp $< $@

# (each plug-in of sources.mk's PLUGINS: the sources of its parts that the plain library does not
# hold, compiled on their own, side by side, each seeing the host's header folders and its parts'
# alone, and linked with the library when it holds any of its parts)
MEX_OBJ := $(BUILD)/mex/obj
mex_sources = $(call sources_of,$(call beside_library,$($(1)_PARTS)))
mex_objects = $(addprefix $(MEX_OBJ)/,$(patsubst %.cpp,%.o,$(call mex_sources,$(1))))
define plugin_rules
$(call mex_objects,$(1)): MEX_INCLUDES = $(HOST_INCLUDES) $(call includes_of,$($(1)_PARTS))
$(call mex_objects,$(1)): MEX_EXTRA_FLAGS = $(call on_engine,$($(1)_PARTS),$(ENGINE_FLAGS))
$(BUILD)/mex/$(1).mex: $(call mex_objects,$(1)) $(if $(call in_library,$($(1)_PARTS)),$(ENGINE_LIB))
	mkoctfile --mex -o $$@ $$^ $(call on_engine,$($(1)_PARTS),$(ENGINE_LIBS))
endef
$(foreach plugin,$(PLUGINS),$(eval $(call plugin_rules,$(plugin))))

$(MEX_OBJ)/%.o: %.cpp $(HEADERS)
	@mkdir -p $(@D)
	CXXFLAGS="$(MEXFLAGS)" mkoctfile --mex -c $(addprefix -I,$(MEX_INCLUDES)) $(MEX_EXTRA_FLAGS) \
	  -o $@ $<

# --- unit tests on the substitute host, linking the engine's library of the same configuration

# The whole-branch studies (the heavy-hipped walker's cascade to six doublings, the two-parameter
# curves end to end, the period-32 multipliers past the cascade): seconds in the plain run,
# minutes under the sanitizers and an hour under memcheck, through no code the quicker tests do
# not take. The plain run keeps them; sanitize and memcheck leave them out. (gtest patterns)
BRANCH_STUDIES := HeavyHipCascade.* EngineCurve.EveryCurve* EngineCurve.TheSpatialWalkersCurves* \
                  EngineCurve.TheNeimarkSackerCurve* PeriodicGaitMultipliers.PeriodThirtyTwo*
nothing :=
blank := $(nothing) $(nothing)
BRANCH_STUDIES_REGEX  := $(subst $(blank),|,$(strip $(subst *,.*,$(BRANCH_STUDIES))))
BRANCH_STUDIES_FILTER := $(subst $(blank),:,$(strip $(BRANCH_STUDIES)))

unit: deps-test engine-library
	cmake -S . -B $(BUILD)/unit -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTAVIK_ENGINE_LIBRARY=$(abspath $(ENGINE_LIB)) >/dev/null
	+cmake --build $(BUILD)/unit $(PARALLEL)
	ctest --test-dir $(BUILD)/unit --output-on-failure -j $(JOBS)

sanitize: deps-test engine-asan-library
	cmake -S . -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=Debug -DTAVIK_SANITIZE=ON \
	  -DTAVIK_ENGINE_LIBRARY=$(abspath $(ENGINE_ASAN_LIB)) >/dev/null
	+cmake --build $(BUILD)/asan $(PARALLEL)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(BUILD)/asan --output-on-failure -j $(JOBS) -E '$(BRANCH_STUDIES_REGEX)'

# --- the Octave suite, through the real host, in three Octaves side by side, JOBS at a time: the
# build script's test (it compiles every plug-in on one core, for minutes), the rough-terrain file
# (the longest of the others) and the rest. make test runs the build script's test beside the
# clusters instead (below)
OCTAVE_OWN_RUNS := test_build_script test_terrain
.PHONY: octave-test-build-script octave-test-terrain octave-test-others octave-test-but-build-script
octave-test: plugins deps-test
	@$(MAKE) $(PARALLEL) --output-sync=target octave-test-build-script octave-test-terrain \
	  octave-test-others

octave-test-but-build-script: plugins deps-test
	@$(MAKE) $(PARALLEL) --output-sync=target octave-test-terrain octave-test-others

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
	JOBS=$(JOBS) MEMCHECK_SKIP='$(BRANCH_STUDIES_FILTER)' tools/memcheck.sh $(BUILD)/unit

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
	@$(MAKE) $(call parallel,2) --output-sync=target cluster-test octave-test-build-script \
	  NICE="nice -n 19"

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
.PHONY: test-prepare
test: build-check test-prepare unit sanitize octave-test-but-build-script \
      cluster-test-and-build-script memcheck fuzz-bounded interrupt-test package-test python-test \
      docs-test

test-prepare: deps-run
	@$(MAKE) $(call parallel,$$(($(JOBS) + 1))) --output-sync=target deps-test engine-library \
	  engine-asan-library

# --- the inner loop (CONTRIBUTING.md): the unit tests (an incremental build), the Octave suite's
# and the Python tests' fast cases (the slow ones are marked: a test file's slow list, pytest's
# slow marker) and the formatting check, side by side, each part's output in one piece.
# CHECK_HOOKS: more targets to run with them; by default the licence line of every source file
# and the build's own graph (build-check)
CHECK_HOOKS ?= licence-check build-check
check:
	@$(MAKE) $(PARALLEL) --output-sync=target format-check unit octave-test-fast python-test-fast \
	  $(CHECK_HOOKS)

# every source file the project wrote carries its SPDX licence line (tools/spdx.py adds it)
.PHONY: licence-check
licence-check:
	@python3 tools/spdx.py --check

# this Makefile under make -j8 check and more, every tool stubbed: each object compiled once, each
# engine library archived once and before anything links it (tests/build/run.sh; seconds)
.PHONY: build-check
build-check:
	@tests/build/run.sh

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
# (the sources of its parts that the library does not hold; it links the library for the others)
PY_SOURCES    := $(call sources_of,$(call beside_library,$(PYTHON_MODULE_PARTS)))
PY_LIBS       := $(call on_engine,$(PYTHON_MODULE_PARTS),$(ENGINE_LIBS))
PY_FILES      := $(wildcard $(addprefix bindings/python/tavik/,*.py *.pyi py.typed))
PY_CXXFLAGS    = $(CXX_FLAGS) -fPIC -fvisibility=hidden \
                 $(addprefix -I,$(call includes_of,$(PYTHON_MODULE_PARTS))) \
                 $(call on_engine,$(PYTHON_MODULE_PARTS),$(ENGINE_FLAGS)) \
                 $(shell $(PYTHON) -m pybind11 --includes)
PY_EXT         = $(PY_BUILD)/tavik/_core$(shell $(PYTHON) -c \
                 "import sysconfig; print(sysconfig.get_config_var('EXT_SUFFIX'))")
PY_ASAN_BUILD := $(BUILD)/python-asan
# the version: package/DESCRIPTION's, written into the module as tavik/_version.py
VERSION       := $(shell sed -n 's/^Version:[[:space:]]*//p' package/DESCRIPTION)

.PHONY: python python-test

python: deps-python $$(call in_jobs,engine-library)
	@$(MAKE) $(PARALLEL) $(PY_BUILD)/.built

PY_OBJECTS      = $(addprefix $(PY_BUILD)/obj/,$(PY_SOURCES:.cpp=.o))
PY_ASAN_OBJECTS = $(addprefix $(PY_ASAN_BUILD)/obj/,$(PY_SOURCES:.cpp=.o))

$(PY_BUILD)/.built: $(PY_OBJECTS) $(ENGINE_LIB) $(PY_FILES) package/DESCRIPTION
	@mkdir -p $(PY_BUILD)/tavik
	$(CXX) -shared -o $(PY_EXT) $(PY_OBJECTS) $(ENGINE_LIB) $(PY_LIBS)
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
	  $(PY_ASAN_OBJECTS) $(ENGINE_ASAN_LIB) $(PY_LIBS)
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
python-test: plugins deps-test engine-library engine-asan-library
	@$(INSTALL_DEPS) python
	@$(MAKE) $(PARALLEL) $(PY_BUILD)/.built $(PY_ASAN_BUILD)/.built
	@$(MAKE) $(call parallel,2) --output-sync=target python-test-plain python-test-sanitized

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
	  $(ENGINE_LIB) $(PY_LIBS)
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
interface: plugins python
	$(OCTAVE) --eval "addpath('tools'); addpath('$(BUILD)/mex'); write_option_table('toolbox/walking/option_table.m');"
	PYTHONPATH=$(PY_BUILD) $(PYTHON) tools/write_python_options.py

# --- the walking loops
walk: plugins
	$(OCTAVE) --eval "addpath('toolbox'); tavik_path; addpath('$(BUILD)/mex'); walk_main"

sweep: plugins
	@$(INSTALL_DEPS) sweep || echo "octave-parallel not installed: the sweep runs serially"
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
docs: deps-docs engine-library
	@$(MAKE) python
	tools/make-docs.sh

docs-test: deps-test docs
	tests/docs/run.sh

clean:
	rm -rf $(BUILD)
