# Set-up on a fresh Debian 12 machine:  make demo  |  make test
BUILD       ?= build
BENCH_BUILD ?= build-bench
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?=
CTEST_ARGS  ?=

.PHONY: all deps configure build test demo bench clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B "$(BUILD)" $(CMAKE_FLAGS)

build: configure
	cmake --build "$(BUILD)" -j "$(JOBS)"

test: build
	cd "$(BUILD)" && ctest --output-on-failure -j "$(JOBS)" $(CTEST_ARGS)

demo: build
	scripts/demo "$(BUILD)"

bench: deps
	cmake -S . -B "$(BENCH_BUILD)" -DCMAKE_BUILD_TYPE=Release -DOVX_BUILD_TESTS=OFF -DOVX_BUILD_BENCH=ON
	cmake --build "$(BENCH_BUILD)" -j "$(JOBS)"
	scripts/run-bench "$(BENCH_BUILD)"

clean:
	rm -rf "$(BUILD)" "$(BENCH_BUILD)"
