# corvane: build, test, benchmark and demo entry points.
# Every target that builds first installs what is missing (make deps).

PYTHON      := /usr/bin/python3
BUILD_DIR   := build
ASAN_DIR    := build-sanitize
BENCH_DIR   := build-bench
JOBS        ?= $(shell nproc)
# A baseline's corvane_bench (the previous main's, built with these benchmark sources), which
# `make bench` times beside this build's for the calibrated-risk table; none by default.
BASELINE_BENCH ?=
# A baseline's Python module folder, which the XVA book and count-and-cap benchmarks time
# beside this build's.
BASELINE_PYTHON ?=
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=Release -DPython_EXECUTABLE=$(PYTHON)

DEB_PACKAGES := cmake ninja-build ccache g++ make python3 python3-dev \
	pybind11-dev pybind11-json-dev nlohmann-json3-dev libeigen3-dev libtbb-dev \
	libgtest-dev libgmock-dev libbenchmark-dev \
	libboost-dev python3-pandas python3-numpy python3-pytest
# The library the Python benchmarks time beside ours; they run without it if it cannot be installed.
PEER_PACKAGES := quantlib-python

export CCACHE_DIR ?= $(HOME)/.cache/ccache

.PHONY: all deps bench-peer build test demo bench sanitize fuzz fuzz-sanitize clean

all: build

deps:
	@missing=$$(for p in $(DEB_PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed$$' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing; \
	fi

# Like deps, but quiet, without a password prompt, and never failing the build.
bench-peer:
	@missing=$$(for p in $(PEER_PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed$$' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing the benchmark peer:" $$missing; \
	  SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo -n ); \
	  { $$SUDO apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing; } \
	    >/dev/null 2>&1 || echo "Could not install" $$missing "- the peer's columns are left out"; \
	fi

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	PYTHONPATH=$(CURDIR)/$(BUILD_DIR)/python $(PYTHON) -m pytest -q -p no:cacheprovider tests/python; \
	  rc=$$?; if [ $$rc -eq 5 ]; then echo "pytest: no Python tests collected"; rc=0; fi; exit $$rc

# The demo needs the Python module alone, not the test binaries.
demo: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target corvane
	PYTHONPATH=$(CURDIR)/$(BUILD_DIR)/python $(PYTHON) examples/demo.py
	PYTHONPATH=$(CURDIR)/$(BUILD_DIR)/python $(PYTHON) examples/bonds.py

bench: deps bench-peer
	cmake -S . -B $(BENCH_DIR) $(CMAKE_FLAGS) -DCORVANE_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS) --target corvane_bench corvane
	$(BENCH_DIR)/corvane_bench
	PYTHONPATH=$(CURDIR)/$(BENCH_DIR)/python $(PYTHON) bench/python/evaluate_bench.py
	PYTHONPATH=$(CURDIR)/$(BENCH_DIR)/python $(PYTHON) bench/scripting/evaluate_script_bench.py
	PYTHONPATH=$(CURDIR)/$(BENCH_DIR)/python $(PYTHON) bench/scripting/range_loop_bench.py
	PYTHONPATH=$(CURDIR)/$(BENCH_DIR)/python $(PYTHON) bench/scripting/count_and_cap_bench.py \
	  $(if $(BASELINE_PYTHON),--baseline $(BASELINE_PYTHON))
	PYTHONPATH=$(CURDIR)/$(BENCH_DIR)/python $(PYTHON) bench/python/simulation_bench.py
	PYTHONPATH=$(CURDIR)/$(BENCH_DIR)/python $(PYTHON) bench/python/xva_book_bench.py \
	  $(if $(BASELINE_PYTHON),--baseline $(BASELINE_PYTHON))
	PYTHONPATH=$(CURDIR)/$(BENCH_DIR)/python $(PYTHON) bench/python/main_road_bench.py --bench $(BENCH_DIR)/corvane_bench
	PYTHONPATH=$(CURDIR)/$(BENCH_DIR)/python $(PYTHON) bench/python/second_half_bench.py --bench $(BENCH_DIR)/corvane_bench
	$(PYTHON) bench/python/calibrated_risk_bench.py --bench $(BENCH_DIR)/corvane_bench \
	  $(if $(BASELINE_BENCH),--baseline $(BASELINE_BENCH))

sanitize: deps
	cmake -S . -B $(ASAN_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD="$$(gcc -print-file-name=libasan.so) $$(gcc -print-file-name=libubsan.so)" \
	  PYTHONPATH=$(CURDIR)/$(ASAN_DIR)/python $(PYTHON) -m pytest -q -p no:cacheprovider tests/python; \
	  rc=$$?; if [ $$rc -eq 5 ]; then rc=0; fi; exit $$rc

# Fuzzing: random and mutated inputs through every Python entry point (fuzz/run.py), outside
# `make test`. FUZZ_COUNT inputs per entry point, FUZZ_SEED, FUZZ_JOBS workers; ARGS passes
# more options (ARGS="--replay records 1234"). SANITIZE=1, or fuzz-sanitize, fuzzes the
# sanitizer build. Findings are saved under fuzz/findings/.
FUZZ_COUNT ?= 1000000
FUZZ_SEED  ?= 1
FUZZ_JOBS  ?= $(JOBS)
FUZZ_RUN    = $(PYTHON) fuzz/run.py --count $(FUZZ_COUNT) --seed $(FUZZ_SEED) --jobs $(FUZZ_JOBS) $(ARGS)
SANITIZER_RUNTIMES = ASAN_OPTIONS=detect_leaks=0 \
	LD_PRELOAD="$$(gcc -print-file-name=libasan.so) $$(gcc -print-file-name=libubsan.so)"

ifeq ($(SANITIZE),1)
fuzz: fuzz-sanitize
else
fuzz: build
	PYTHONPATH=$(CURDIR)/$(BUILD_DIR)/python $(FUZZ_RUN)
endif

fuzz-sanitize: deps
	cmake -S . -B $(ASAN_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS) --target corvane
	$(SANITIZER_RUNTIMES) PYTHONPATH=$(CURDIR)/$(ASAN_DIR)/python $(FUZZ_RUN)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(BENCH_DIR)
