# The two everyday commands: `make run` and `make test`. Each installs what
# is missing, configures and builds first. `make install` and `make package`
# put the program where a desktop finds it.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all setup configure build run test test-sanitize test-thread fuzz bench check-format install package clean

all: build

setup:
	./scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/app/quorvel

test: build
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD) --output-on-failure --timeout 300 -j $(JOBS)

# The benchmarks: the renderer, the full redraw, the writers, a keystroke,
# the start, exec to the mapped window, then the goals as ratios of this run
# (the repetitions interleaved, so that a busy minute hits both sides); then
# the peak resident memory of a fresh window; then bulk runs against gnuplot
# on every core and against the floor of their saving.
bench: build
	./$(BUILD)/bench/quorvel_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
	  --benchmark_enable_random_interleaving=true
	./$(BUILD)/bench/quorvel_bench --peak-memory
	bench/bulk-bench.sh $(BUILD)

# The whole suite again, built by clang with AddressSanitizer (leak checks
# on) and UndefinedBehaviorSanitizer; any finding fails the run, except the
# system libraries' own leaks listed in tests/lsan-system.supp.
test-sanitize: setup
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan-system.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(BUILD)-sanitize --output-on-failure --timeout 600 -j $(JOBS)

# The tests of the runs that work on many jobs at once, and of a large file
# read in parts on many threads, built by clang with ThreadSanitizer, the
# program they start too; any race fails the run. The
# toolkit and the C library are not instrumented: tests/tsan-system.supp
# lists what the sanitizer reports inside them, and nothing of ours. (The
# render tests that start the program through the toolkit's process class
# are left out: its clone() trips this sanitizer's own runtime.)
THREAD_TESTS := quorvel-render render_bulk_tests bulk_tests files_tests render_tests wind_input_tests
test-thread: setup
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-thread -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_THREAD_SANITIZE=ON
	cmake --build $(BUILD)-thread -j $(JOBS) --target $(THREAD_TESTS)
	QT_QPA_PLATFORM=offscreen TSAN_OPTIONS=suppressions=$(CURDIR)/tests/tsan-system.supp:halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir $(BUILD)-thread --output-on-failure --timeout 600 -j $(JOBS) \
	  -R '^(RenderBulk|BulkRun|BatchSaves)\.|^RenderRuns\.(OneBadTable|AnUnwritableOutput)|^ChartInput\..*Part'

# Every tracked source and header against .clang-format (clang-format 14).
check-format: setup
	./scripts/check-format.sh

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package lands in $(BUILD)/quorvel_<version>_<arch>.deb.
package: build
	cd $(BUILD) && cpack -G DEB

# The libFuzzer targets, built by clang with ASan and UBSan, each run for
# FUZZ_SECONDS on a scratch copy of its seed corpus (the repository's copy is
# only read); a finding is kept in $(BUILD)-fuzz/findings and fails the run.
FUZZ_SECONDS ?= 60
FUZZERS := cell_text_to_float cell_text_to_int float_text_round_trip chart_writers observation_file table_file \
  face_facts_cache
fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_FUZZ=ON \
	  -DBUILD_TESTING=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target quorvel_fuzzers
	@set -e; for f in $(FUZZERS); do \
	  scratch=$(BUILD)-fuzz/corpus/$$f; log=$(BUILD)-fuzz/$$f.log; \
	  rm -rf $$scratch; mkdir -p $$scratch $(BUILD)-fuzz/findings; cp tests/fuzz/corpus/$$f/* $$scratch/; \
	  echo "== fuzz_$$f for $(FUZZ_SECONDS) s (log: $$log)"; \
	  if ./$(BUILD)-fuzz/tests/fuzz/fuzz_$$f $$scratch -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 \
	       -timeout=10 -print_final_stats=1 -artifact_prefix=$(BUILD)-fuzz/findings/$$f- >$$log 2>&1; then \
	    grep -E "^(Done|stat::number_of_executed_units|stat::peak_rss_mb)" $$log; \
	  else \
	    tail -n 60 $$log; exit 1; \
	  fi; \
	done

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-thread $(BUILD)-fuzz
