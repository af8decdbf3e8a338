# Everything starts here: each target installs what is missing, then builds with CMake and Ninja.
BUILD       ?= build
BENCH_BUILD ?= build-bench
WIN_BUILD   ?= build-windows
JOBS        ?= $(shell nproc)

.PHONY: deps configure build run test bench screenshots windows-check format

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVL_TESTS=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The program as a user gets it: only the tray icon shows. Its log lies beside it,
# $(BUILD)/src/ui/tvl.log.
run: build
	@$(BUILD)/src/ui/tvl

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVL_TESTS=OFF -DTVL_BENCH=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@scripts/run-benchmarks.sh $(BENCH_BUILD)

# Pictures of the windows under a virtual display, for the README.
screenshots: build
	@scripts/screenshots.sh $(BUILD)

# The libraries without Qt and their tests, cross-built for 64-bit Windows and run under Wine.
windows-check:
	@scripts/install-deps.sh windows
	@scripts/windows-check.sh $(WIN_BUILD) $(JOBS)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i
