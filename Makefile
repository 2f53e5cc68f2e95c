# Quorvalen: set-up, build, tests, demo and benchmarks on Debian.
#   make test    install what is missing, build with sanitizers, run the suite
#   make demo    install what is missing, build, back up sample data and verify it
#   make bench   release build and the side-by-side benchmarks
SHELL := /bin/bash
TEST_BUILD ?= build/test
RELEASE_BUILD ?= build/release
JOBS ?= $(shell nproc)

.PHONY: all deps test demo bench build release clean fuzz-smoke

all: release

deps:
	bash tools/install-deps

build: deps
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BENCH=OFF
	cmake --build $(TEST_BUILD) -j $(JOBS)

release: deps
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

test: build
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600
	$(MAKE) fuzz-smoke

# Every reader of outside input, fuzzed briefly on its seeds.
fuzz-smoke: deps
	bash tools/fuzz-smoke.sh build/fuzz 20

demo: release
	bash tools/demo.sh $(RELEASE_BUILD)/src/startup/quorvalen

bench: release
	bash bench/run.sh $(RELEASE_BUILD)

clean:
	rm -rf build
