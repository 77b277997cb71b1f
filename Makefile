# Quorvel: `make run` builds and starts the simulator in scratch/, seeded with
# the sample files; `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300

.PHONY: all build run test test-sanitize check-tools install bench clean fuzz-build fuzz-smoke fuzz valgrind

all: build

check-tools:
	@sh tools/check-tools.sh

# The compiler's output goes to $(BUILD)/build.log; it is shown in full
# when the build fails.
define quiet_build
	@echo "Building in $(BUILD)/ ..."
	@if cmake --build $(BUILD) -j $(JOBS) >$(BUILD)/build.log 2>&1; then \
	  n=$$(grep -c 'warning:' $(BUILD)/build.log); \
	  if [ "$$n" -gt 0 ]; then echo "Built, with $$n warnings (see $(BUILD)/build.log)"; fi; \
	else cat $(BUILD)/build.log; echo "The build failed (log in $(BUILD)/build.log)"; exit 1; fi
endef

build: check-tools
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=ON $(CMAKE_FLAGS) >/dev/null
	$(quiet_build)

# At a terminal the program runs as a job of its own (set -m), so that the
# Ctrl-C it answers reaches it alone and not make; Ctrl-Z, which would stop
# it with no shell to resume it, is ignored there.
run: build
	@mkdir -p scratch
	@for f in examples/*; do [ -e "scratch/$$(basename $$f)" ] || cp "$$f" scratch/; done
	@if [ -t 0 ] && [ -t 1 ]; then set -m; trap '' TSTP; fi; cd scratch && ../$(BUILD)/quorvel

# The summary of the tests; a failed test's output in full.
test: build
	@sh tools/check-tools.sh test
	@echo "Running the tests ..."
	@cd $(BUILD) && if ctest --output-on-failure -j $(JOBS) --timeout 600 >ctest.log 2>&1; then \
	  grep -E '^(100% tests passed|Total Test time)' ctest.log; \
	else grep -vE '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' ctest.log; exit 1; fi

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	@LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp $(MAKE) --no-print-directory test BUILD=build-sanitize CMAKE_FLAGS="-DQUORVEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo"

# The data folder (for the help file) is compiled in, so the prefix is set
# when configuring: make install PREFIX=$$HOME/.local
PREFIX ?= /usr/local
# The list of installed files goes to $(BUILD)/install.log.
install: check-tools
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS) >/dev/null
	$(quiet_build)
	@if cmake --install $(BUILD) >$(BUILD)/install.log 2>&1; then \
	  echo "Installed $(PREFIX)/bin/quorvel, its manual page and $(PREFIX)/share/quorvel/"; \
	  echo "(the help file and the examples). To work with the examples:"; \
	  echo "  mkdir quorvel-work && cd quorvel-work && cp -n $(PREFIX)/share/quorvel/* ."; \
	else cat $(BUILD)/install.log; echo "The install failed (log in $(BUILD)/install.log)"; exit 1; fi

bench:
	@sh tools/check-tools.sh bench
	@$(MAKE) --no-print-directory build
	@$(BUILD)/quorvel-bench
	@if [ -x $(BUILD)/quorvel-bench-fann ]; then $(BUILD)/quorvel-bench-fann; else echo "FANN comparison skipped: install libfann-dev"; fi
	@if [ -x $(BUILD)/quorvel-bench-sgemm ]; then $(BUILD)/quorvel-bench-sgemm; else echo "sgemm rate skipped: install libopenblas-dev"; fi

# libFuzzer targets (clang): the network-file, training-set and production-file
# readers and the interpreter's command lines. fuzz-smoke runs each a few
# seconds (CI); fuzz runs each FUZZ_SECONDS.
fuzz-build:
	@sh tools/check-tools.sh fuzz
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DQUORVEL_TESTS=OFF -DQUORVEL_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz-smoke: fuzz-build
	@sh tools/run-fuzzers.sh $(FUZZ_BUILD) 5

fuzz: fuzz-build
	@sh tools/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The long scripted sessions under valgrind's memcheck.
valgrind: build
	@sh tools/check-tools.sh valgrind
	@sh tools/valgrind-session.sh $(BUILD)

clean:
	rm -rf build build-sanitize $(FUZZ_BUILD)
