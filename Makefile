# corvane: build, test, benchmark and demo entry points.
# Every target that builds first installs what is missing (make deps).

PYTHON      := /usr/bin/python3
BUILD_DIR   := build
ASAN_DIR    := build-sanitize
BENCH_DIR   := build-bench
JOBS        ?= $(shell nproc)
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=Release -DPython_EXECUTABLE=$(PYTHON)

DEB_PACKAGES := cmake ninja-build ccache g++ make python3 python3-dev \
	pybind11-dev pybind11-json-dev nlohmann-json3-dev libeigen3-dev libtbb-dev \
	libgtest-dev libgmock-dev libbenchmark-dev \
	python3-pandas python3-numpy python3-pytest

export CCACHE_DIR ?= $(HOME)/.cache/ccache

.PHONY: all deps build test demo bench sanitize clean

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

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	PYTHONPATH=$(CURDIR)/$(BUILD_DIR)/python $(PYTHON) -m pytest -q -p no:cacheprovider tests/python; \
	  rc=$$?; if [ $$rc -eq 5 ]; then echo "pytest: no Python tests collected"; rc=0; fi; exit $$rc

demo: build
	PYTHONPATH=$(CURDIR)/$(BUILD_DIR)/python $(PYTHON) examples/demo.py

bench: deps
	cmake -S . -B $(BENCH_DIR) $(CMAKE_FLAGS) -DCORVANE_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS) --target corvane_bench corvane
	$(BENCH_DIR)/corvane_bench
	PYTHONPATH=$(CURDIR)/$(BENCH_DIR)/python $(PYTHON) bench/python/evaluate_bench.py

sanitize: deps
	cmake -S . -B $(ASAN_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD="$$(gcc -print-file-name=libasan.so) $$(gcc -print-file-name=libubsan.so)" \
	  PYTHONPATH=$(CURDIR)/$(ASAN_DIR)/python $(PYTHON) -m pytest -q -p no:cacheprovider tests/python; \
	  rc=$$?; if [ $$rc -eq 5 ]; then rc=0; fi; exit $$rc

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(BENCH_DIR)
