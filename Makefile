# Two commands do all the set-up on a fresh Debian machine:
#   make run   installs what is missing, builds and starts the app
#   make test  installs what is missing, builds and runs every test through CTest
BUILD_DIR ?= build
BUILD_TYPE ?= Debug
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: deps configure build run test bench screenshots asan fuzz clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/src/kelvora

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Engine and viewer tests over real-world files under AddressSanitizer.
asan: deps
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVORA_ASAN=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -L pdf

# The engine under libFuzzer and AddressSanitizer, seeded with the sample files; not part of
# `make test`. FUZZ_SECONDS sets how long it runs.
FUZZ_SECONDS ?= 600
fuzz:
	@bash scripts/install-deps.sh fuzz
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORA_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target kelvora_fuzz_engine
	bash tools/fuzz.sh build-fuzz $(FUZZ_SECONDS)

bench:
	@bash scripts/install-deps.sh bench
	@cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build-release -j $(JOBS) --target kelvora_bench kelvora_compare_bench kelvora_diff_bench
	./build-release/bench/kelvora_bench $(BENCH_ARGS)
	./build-release/bench/kelvora_compare_bench $(BENCH_ARGS)
	./build-release/bench/kelvora_diff_bench

screenshots: build
	bash tools/screenshots.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) build-asan build-release build-fuzz
