# SPDX-License-Identifier: GPL-3.0-or-later
# Everything starts here: each target installs what is missing, then builds with CMake and Ninja.
BUILD       ?= build
# The program as a user builds it (make run, make install): no tests, warnings not errors.
RUN_BUILD   ?= build-run
BENCH_BUILD ?= build-bench
DEB_BUILD   ?= build-deb
PREFIX      ?= /usr/local
ASAN_BUILD  ?= build-asan
FUZZ_BUILD  ?= build-fuzz
WIN_BUILD   ?= build-windows
JOBS        ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# "seeds-only": each fuzzer starts from its seeds alone, not from what earlier runs found.
FUZZ_START ?=

# Left out of the sanitizer run, each for its reason:
# - the log that cannot be opened is made by lowering the descriptor limit to the lowest free
#   one; UBSan's check of an object's type needs a descriptor of its own (a pipe to test that
#   memory is readable), so it reports the error object as invalid there.
# - the readers' tests of a line of some MB run under a limit of the address space (ulimit -v),
#   which the sanitizers' shadow memory cannot live with.
# - what closing the viewer frees is counted in the C library's heap (mallinfo2), which the
#   sanitizers' allocator takes the place of: it counts nothing there.
ASAN_EXCLUDE = ^PeriodTotalsTest\.LogThatCannotBeOpenedFailsWithTheIOError$$|WithinAMemoryLimit|^LogViewTest\.ClosingFreesWhatTheRowsTook$$

# ccache's entries serve every clone and the fresh-machine check's root: paths below the clone
# are hashed as relative ones, and a compiler by its contents, not by when it was installed.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_COMPILERCHECK := content

.PHONY: deps configure build run-build run test test-asan bench fuzz screenshots windows-check fresh-check format tidy install uninstall deb package-check

# A warning fails the developers' builds ($(BUILD), the sanitizers', the fuzzers', the
# benchmarks', the Windows check's) and so the tests and CI; the user's builds (make run,
# make install, make deb) only show it (TVL_WERROR, cmake/Warnings.cmake).

# Everything: the program's build, the tests', the benchmarks', the fuzzers' and the packages'.
deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVL_TESTS=ON -DTVL_WERROR=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The program as a user builds it, in a folder of its own: only what building and running it
# needs is installed, no tests are built, and a newer compiler's new warning does not stop it.
run-build:
	@scripts/install-deps.sh run
	@cmake -S . -B $(RUN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVL_TESTS=OFF -DTVL_BENCH=OFF \
		-DTVL_WERROR=OFF >/dev/null
	@cmake --build $(RUN_BUILD) -j $(JOBS)

# The program as a user gets it: only the tray icon shows. Its log lies beside it,
# $(RUN_BUILD)/src/ui/tvl.log.
run: run-build
	@$(RUN_BUILD)/src/ui/tvl

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-asan

# Every test once more under AddressSanitizer and UBSan (gcc), the Qt program's and the
# end-to-end ones too, with the light optimisation that keeps their reports exact and their run
# short.
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
		-DCMAKE_CXX_COMPILER=g++ -DTVL_TESTS=ON -DTVL_GUI=ON -DTVL_SANITIZE=ON -DTVL_WERROR=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -E '$(ASAN_EXCLUDE)'

bench: deps
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVL_TESTS=OFF -DTVL_BENCH=ON -DTVL_WERROR=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@scripts/run-benchmarks.sh $(BENCH_BUILD)

# Installs the user's build, $(RUN_BUILD), into $(PREFIX) (DESTDIR honoured), usually as
# "sudo make install". After "make run" there is nothing left to build; otherwise it is built
# first, under sudo as the user who asked, so what is compiled stays his (root writes only what
# the install itself leaves there: its manifest and the units it fills in).
install:
	@if [ "$$(id -u)" -eq 0 ] && [ -n "$${SUDO_USER:-}" ] && [ "$$SUDO_USER" != root ]; then \
		scripts/install-deps.sh run && \
		sudo -H -u "$$SUDO_USER" $(MAKE) --no-print-directory run-build RUN_BUILD=$(RUN_BUILD) JOBS=$(JOBS); \
	else \
		$(MAKE) --no-print-directory run-build RUN_BUILD=$(RUN_BUILD) JOBS=$(JOBS); \
	fi
	@cmake --install $(RUN_BUILD) --prefix $(PREFIX)

# Removes what the last install put in place, as its manifest lists it.
uninstall:
	@cmake --build $(RUN_BUILD) --target uninstall

# The Debian packages, $(DEB_BUILD)/tarvelo-headless_<version>_<arch>.deb (no desktop needed) and
# $(DEB_BUILD)/tarvelo_<version>_<arch>.deb (the tray program), from a release build of their own.
deb:
	@scripts/install-deps.sh deb
	@cmake -S . -B $(DEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVL_TESTS=OFF -DTVL_BENCH=OFF \
		-DTVL_WERROR=OFF >/dev/null
	@cmake --build $(DEB_BUILD) -j $(JOBS)
	@rm -f $(DEB_BUILD)/*.deb
	@cd $(DEB_BUILD) && cpack -G DEB
	@lintian $(DEB_BUILD)/*.deb

# The packages on minimal Debian 12 roots, as root (see scripts/package-check.sh): the headless one
# without a desktop, and the upgrade from 1.1's single package.
package-check: deb
	@scripts/install-deps.sh fresh
	@scripts/package-check.sh $(DEB_BUILD)

# Pictures of the windows under a virtual display, for the README: German, then English.
screenshots: build
	@scripts/screenshots.sh $(BUILD) de
	@scripts/screenshots.sh $(BUILD) en

# libFuzzer targets (clang), FUZZ_SECONDS each; new inputs are kept in the build folder.
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++-14 -DTVL_TESTS=OFF -DTVL_GUI=OFF -DTVL_FUZZ=ON -DTVL_WERROR=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_START)

# The libraries without Qt and their tests, cross-built for 64-bit Windows and run under Wine.
windows-check:
	@scripts/install-deps.sh windows
	@scripts/windows-check.sh $(WIN_BUILD) $(JOBS)

# "make test" of the commit under test in a minimal Debian 12 root, as root (see scripts/fresh-check.sh).
fresh-check:
	@scripts/install-deps.sh fresh
	@scripts/fresh-check.sh

# The tree in the style of .clang-format.
format:
	@scripts/install-deps.sh format
	@git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

# clang-tidy's checks of .clang-tidy over the tree's sources, as the developers' build compiles
# them (its compile_commands.json, with the generated headers in place); a finding fails it.
# Some minutes on two cores, so not part of CI. TIDY_PATHS narrows it (a regular expression
# of paths below the clone: TIDY_PATHS=src/log/).
TIDY_PATHS ?= (src|tests|bench|fuzz|tools)/
tidy: SHELL := /bin/bash
tidy: .SHELLFLAGS := -o pipefail -c
tidy: build
	@scripts/install-deps.sh tidy
	@run-clang-tidy -p $(BUILD) -j $(JOBS) -quiet \
		-header-filter='^$(CURDIR)/(src|tests|bench|fuzz|tools)/' '^$(CURDIR)/$(TIDY_PATHS)' 2>&1 | \
		sed -E '/^(clang-tidy(-[0-9]+)? |[0-9]+ warnings? (and [0-9]+ errors? )?generated)/d'
