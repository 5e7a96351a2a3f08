# Front end to CMake. `make` builds the programs into build/, `make test` runs every test
# with AddressSanitizer and UndefinedBehaviorSanitizer, `make tsan` runs conversions on several
# threads and the drive's tests under ThreadSanitizer, `make demo` starts nvconv on the sample.
# `make package` makes a Debian package of the programs. Every target first checks what it needs
# (scripts/setup.sh): building needs only a C++20 compiler, CMake and make and never installs
# anything; test, tsan, fuzz, bench and package install what is missing when the user may (root,
# or sudo without a password).
BUILD       ?= build
TEST_BUILD  ?= build/sanitize
TSAN_BUILD  ?= build/tsan
BENCH_BUILD ?= build/bench
PREFIX      ?= /usr/local
DESTDIR     ?=
JOBS        ?= $(shell nproc)
FUZZ_TIME   ?= 60

# CMake's makefiles call make again for every target; each would announce its directory.
MAKEFLAGS += --no-print-directory

.PHONY: all test tsan demo install uninstall package bench fuzz clean

# The user's build: warnings are shown but do not stop it (a newer compiler may know more).
all:
	@scripts/setup.sh build
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DNV_WERROR=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test:
	@scripts/setup.sh test
	@cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DNV_SANITIZE=ON -DBUILD_TESTING=ON -DNV_FUZZ=ON -DNV_WERROR=ON >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)
	@cd $(TEST_BUILD) && ctest --output-on-failure --progress -j $(JOBS)

# Conversions of many databases on several threads at once, with the drive layer's listings read
# by the threads themselves, and the drive's own tests, under ThreadSanitizer (which cannot be
# combined with the sanitizers of `make test`); then nvbatch's command lines, -j 8 among them.
# Not part of `make test`.
tsan:
	@scripts/setup.sh tsan
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNV_TSAN=ON -DBUILD_TESTING=ON -DNV_WERROR=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target unit_tests nvbatch
	@cd $(TSAN_BUILD) && TZ=UTC NV_PARALLEL_COLD=1 ./unit_tests --gtest_brief=1 --gtest_filter='ParallelRuns.*:Dos*:NewFile*'
	@TZ=UTC TSAN_OPTIONS=halt_on_error=1 NV_BIN=$(TSAN_BUILD) NV_SOURCE=$(CURDIR) bash tests/e2e/nvbatch_cli.sh

# The build's log goes to a file, shown only when the build fails.
demo:
	@mkdir -p $(BUILD)
	@echo "Building the programs into $(BUILD)/ (log: $(BUILD)/build.log)"
	@$(MAKE) all >$(BUILD)/build.log 2>&1 || { tail -n 40 $(BUILD)/build.log; exit 1; }
	@scripts/demo.sh $(BUILD)

# Stripped programs and the manual pages; the files installed are listed in
# $(BUILD)/install_manifest.txt, which `make uninstall` reads. A place the user may not write
# to is told at once, with the ways that work.
install: all
	@DESTDIR="$(DESTDIR)" scripts/install.sh $(BUILD) "$(PREFIX)"

uninstall:
	@DESTDIR="$(DESTDIR)" scripts/uninstall.sh $(BUILD) "$(PREFIX)"

# The Debian package of the user's build, $(BUILD)/nvconv_VERSION_ARCH.deb (cpack in $(BUILD)).
package:
	@scripts/setup.sh package
	@$(MAKE) all
	@cd $(BUILD) && cpack -G DEB

bench:
	@scripts/setup.sh bench
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DNV_BENCH=ON -DNV_WERROR=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@scripts/bench.sh $(BENCH_BUILD)

fuzz:
	@scripts/setup.sh fuzz
	@JOBS=$(JOBS) scripts/fuzz.sh $(FUZZ_TIME)

clean:
	rm -rf $(BUILD)
