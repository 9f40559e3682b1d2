# ZVR-CLI: make run, make test (see README.md).
SCRIPT ?= examples/hello.zvr
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
BENCH_PROG_BUILD ?= build-bench-prog
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps build run test test-sanitize test-tsan bench bench-expr fuzz editors format format-check clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Only the program: the unit tests are built by `make test`.
run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target ZVR-CLI
	$(BUILD)/ZVR-CLI run $(SCRIPT)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZVR_SANITIZE=ON

test-sanitize: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS)

$(TSAN_BUILD)/build.ninja:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZVR_TSAN=ON -DZVR_TESTS=OFF

# Under ThreadSanitizer: two engines on two threads must share nothing, and
# a big run's cache files are written beside the stages without a race.
test-tsan: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target engine_threads_test ZVR-CLI
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(TSAN_BUILD)/engine_threads_test
	TSAN_OPTIONS=halt_on_error=1:exitcode=66 bash tests/check_background_cache.sh $(TSAN_BUILD)/ZVR-CLI

$(BENCH_BUILD)/build.ninja:
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZVR_BENCH=ON -DZVR_TESTS=OFF

# The expression evaluator's micro-benchmarks; medians of five runs.
bench-expr: deps $(BENCH_BUILD)/build.ninja
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target expr_bench
	$(BENCH_BUILD)/bench/expr_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

$(BENCH_PROG_BUILD)/build.ninja:
	cmake -S . -B $(BENCH_PROG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZVR_TESTS=OFF

# Whole-process timings against Lua 5.4 and Python 3, interleaved round by
# round (BENCH_BEFORE=path/to/an/older/ZVR-CLI adds its column). Debian's
# python3 runs the Python twins (and the runner), buffered.
# Then the language server: diagnostics of a 10,000-line script after a
# change, and its memory across 1,000 changes. Then the interactive session
# in a pseudo-terminal: entry to output, and start to the first prompt. Then
# fmt of the 100,000-line twin program, tidy and untidy.
bench: deps $(BENCH_PROG_BUILD)/build.ninja
	@bash scripts/install-deps.sh hyperfine lua5.4
	cmake --build $(BENCH_PROG_BUILD) -j $(JOBS) --target ZVR-CLI
	env -u PYTHONUNBUFFERED /usr/bin/python3 bench/run_bench.py $(BENCH_PROG_BUILD)/ZVR-CLI \
		$(if $(BENCH_BEFORE),--before $(BENCH_BEFORE))
	/usr/bin/python3 bench/lsp_bench.py $(BENCH_PROG_BUILD)/ZVR-CLI
	/usr/bin/python3 bench/repl_bench.py $(BENCH_PROG_BUILD)/ZVR-CLI
	/usr/bin/python3 bench/fmt_bench.py $(BENCH_PROG_BUILD)/ZVR-CLI

# libFuzzer targets built by clang with the address and undefined-behaviour
# sanitizers; each runs FUZZ_SECONDS on a corpus seeded from the golden
# scripts, the examples and the cache files the program writes.
fuzz:
	@bash scripts/install-deps.sh clang libclang-rt-14-dev
	@test -f $(FUZZ_BUILD)/build.ninja || cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++ -DZVR_FUZZ=ON -DZVR_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	bash fuzz/seed.sh $(FUZZ_BUILD)/ZVR-CLI $(FUZZ_BUILD)/corpus
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The VS Code extension, packaged as $(BUILD)/editors/zivran-VERSION.vsix
# (install it with code --install-extension; see the guide's "Editors").
editors: deps
	bash editors/vscode/build.sh $(BUILD)/editors

FORMAT_FILES = $$(git ls-files 'src/*.cpp' 'src/*.h' 'include/*.h' 'bench/*.cpp' 'fuzz/*.cpp' 'examples/*.cpp')

format:
	clang-format -i $(FORMAT_FILES)

# CI: fails on any file that `make format` would change.
format-check:
	@bash scripts/install-deps.sh clang-format
	clang-format --dry-run --Werror $(FORMAT_FILES)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
