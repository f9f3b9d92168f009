# Front door of the build: wraps CMake.
#   make          build the editor (build/zolt) and its help file (build/ZOLT.HLP)
#   make run      build and start the editor in the generated sample BBS directory
#   make test     build and run every test (unit and scenario tests under
#                 AddressSanitizer and UndefinedBehaviorSanitizer, end-to-end tests in tmux)
#   make bench    build and run the benchmarks
#   make install  install zolt and zoltadm, ZOLT.HLP, the manual pages, zoltadm's bash
#                 completion, the copyright and the changelog (PREFIX=/usr/local; DESTDIR)
#   make deb      build the Debian package build/zolt_<version>_<arch>.deb of that same
#                 set (for /usr, in build/deb) and check it with lintian
#   make fuzz     run the fuzz targets side by side for a bounded time (FUZZ_SECONDS each)
#   make storm    a million random keys into the program under the sanitizers
#                 (STORM_SEED, STORM_KEYS for each of its two runs)
MAKEFLAGS += --no-print-directory
JOBS   ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
BUILD  := build
TBUILD := build/test

FUZZ_SECONDS ?= 60
STORM_SEED   ?= $(shell date +%s)
STORM_KEYS   ?= 500000

.PHONY: all deps run test bench install deb clean format fuzz storm

all: deps
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DZOLT_TESTS=OFF -DZOLT_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

deps:
	@tools/deps.sh

run: all
	@cmake --build $(BUILD) --target sample -j $(JOBS)
	cd $(BUILD)/sample && ../zolt

test: deps
	@cmake -S . -B $(TBUILD) -DCMAKE_BUILD_TYPE=Debug -DZOLT_SANITIZE=ON -DZOLT_WERROR=ON \
	    -DZOLT_TESTS=ON -DZOLT_BENCH=OFF >/dev/null
	@cmake --build $(TBUILD) -j $(JOBS)
	cd $(TBUILD) && ctest --output-on-failure -j $(JOBS)

bench: all
	@cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	bench/run.sh $(BUILD)

fuzz:
	@tools/deps.sh fuzz
	fuzz/run.sh $(FUZZ_SECONDS)

storm: deps
	@cmake -S . -B $(TBUILD) -DCMAKE_BUILD_TYPE=Debug -DZOLT_SANITIZE=ON -DZOLT_WERROR=ON \
	    -DZOLT_TESTS=ON -DZOLT_BENCH=OFF >/dev/null
	@cmake --build $(TBUILD) --target zolt_tests -j $(JOBS)
	@echo "storm seed $(STORM_SEED), $(STORM_KEYS) keys a run"
	cd $(TBUILD)/tests && ZOLT_STORM_SEED=$(STORM_SEED) ZOLT_STORM_KEYS=$(STORM_KEYS) \
	    ./zolt_tests --gtest_filter='LastRead/StormTest.*'

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

deb: deps
	@pkg/build-deb.sh --lintian . $(BUILD)/deb $(BUILD) $(JOBS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
