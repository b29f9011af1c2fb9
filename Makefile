# Set-up on a fresh Debian 12 machine:  make demo  |  make test
BUILD       ?= build
BENCH_BUILD ?= build-bench
FUZZ_BUILD  ?= build-fuzz
SAN_BUILD   ?= build-sanitize
# The suite under AddressSanitizer and UndefinedBehaviorSanitizer: empty runs every
# test (ctest over the whole tree); a list of test binaries runs only those.
SAN_TESTS   ?=
SAN_ENV     := ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
TSAN_BUILD  ?= build-tsan
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?=
CTEST_ARGS  ?=

.PHONY: all deps configure build test damage-rounds demo bench sanitize tsan clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B "$(BUILD)" $(CMAKE_FLAGS)

build: configure
	cmake --build "$(BUILD)" -j "$(JOBS)"

test: build
	cd "$(BUILD)" && ctest --output-on-failure -j "$(JOBS)" $(CTEST_ARGS)

# The picture readers' long damage rounds: every byte of each header cut, and every
# cut and flip the suite's sample is drawn from (the suite runs the sample).
damage-rounds: build
	cd "$(BUILD)" && OVX_DAMAGE_ROUNDS=1 ctest --output-on-failure -j "$(JOBS)" -R 'HeaderCuts|RefusalWords'

demo: build
	scripts/demo "$(BUILD)"

bench: deps
	cmake -S . -B "$(BENCH_BUILD)" -DCMAKE_BUILD_TYPE=Release -DOVX_BUILD_TESTS=OFF -DOVX_BUILD_BENCH=ON
	cmake --build "$(BENCH_BUILD)" -j "$(JOBS)"
	scripts/run-bench "$(BENCH_BUILD)"
	cmake -S fuzz -B "$(FUZZ_BUILD)" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build "$(FUZZ_BUILD)" -j "$(JOBS)"
	scripts/run-fuzz "$(FUZZ_BUILD)" 60

sanitize: deps
	cmake -S . -B "$(SAN_BUILD)" -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
ifeq ($(strip $(SAN_TESTS)),)
	cmake --build "$(SAN_BUILD)" -j "$(JOBS)"
	cd "$(SAN_BUILD)" && $(SAN_ENV) ctest --output-on-failure -j "$(JOBS)" $(CTEST_ARGS)
else
	cmake --build "$(SAN_BUILD)" -j "$(JOBS)" --target ovx_progdata $(SAN_TESTS)
	cd "$(SAN_BUILD)" && for t in $(SAN_TESTS); do \
	  echo "== $$t"; \
	  $(SAN_ENV) QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 OVX_TEST=1 XDG_CONFIG_HOME="$$PWD/testhome/$$t" \
	  ./tests/$$t --gtest_brief=1 || exit 1; \
	done
endif

# The parallel coverage tests under ThreadSanitizer (a tree of its own).
tsan: deps
	cmake -S . -B "$(TSAN_BUILD)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-fsanitize=thread \
	  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
	cmake --build "$(TSAN_BUILD)" -j "$(JOBS)" --target test_ovx_coverage_studies test_ovxeng32
	cd "$(TSAN_BUILD)" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j 2 -R 'IdentityTest|CoverageThreads|PerPoint'

clean:
	rm -rf "$(BUILD)" "$(BENCH_BUILD)" "$(FUZZ_BUILD)" "$(SAN_BUILD)" "$(TSAN_BUILD)"
