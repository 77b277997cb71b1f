# Quorvel: `make run` builds and starts the simulator in scratch/, seeded with
# the sample files; `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build run test test-sanitize check-tools install bench clean

all: build

check-tools:
	@sh tools/check-tools.sh

build: check-tools
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@mkdir -p scratch
	@for f in examples/*; do [ -e "scratch/$$(basename $$f)" ] || cp "$$f" scratch/; done
	@cd scratch && ../$(BUILD)/quorvel

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	@$(MAKE) --no-print-directory test BUILD=build-sanitize CMAKE_FLAGS="-DQUORVEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo"

# The data folder (for the help file) is compiled in, so the prefix is set
# when configuring: make install PREFIX=$$HOME/.local
PREFIX ?= /usr/local
install: check-tools
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@cmake --install $(BUILD)

bench: build
	@$(BUILD)/quorvel-bench
	@if [ -x $(BUILD)/quorvel-bench-fann ]; then $(BUILD)/quorvel-bench-fann; else echo "FANN comparison skipped: install libfann-dev"; fi
	@if [ -x $(BUILD)/quorvel-bench-sgemm ]; then $(BUILD)/quorvel-bench-sgemm; else echo "sgemm rate skipped: install libopenblas-dev"; fi

clean:
	rm -rf build build-sanitize
