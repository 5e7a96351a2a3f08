# Front end to CMake. `make` builds the programs into build/, `make test` runs every test
# with AddressSanitizer and UndefinedBehaviorSanitizer, `make demo` starts nvconv on the sample.
BUILD      ?= build
TEST_BUILD ?= build/sanitize
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc)
FUZZ_TIME  ?= 60

.PHONY: all setup test demo install bench fuzz clean

all: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNV_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

setup:
	@scripts/setup.sh

test: setup
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DNV_SANITIZE=ON -DNV_TESTS=ON >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

demo: all
	@scripts/demo.sh $(BUILD)

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

bench: setup
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DNV_TESTS=OFF -DNV_BENCH=ON >/dev/null
	cmake --build build/bench -j $(JOBS)
	@scripts/bench.sh build/bench

fuzz: setup
	@scripts/fuzz.sh $(FUZZ_TIME)

clean:
	rm -rf $(BUILD)
