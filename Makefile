# The two commands a newcomer needs: `make run` and `make test`.
BUILD ?= build
CMAKE_FLAGS ?=
# Every build goes through ccache; the package's and the sanitizers' builds
# share what the main build compiled (paths are taken relative to here).
LAUNCHER = -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: all deps configure build test tsan asan fuzz fuzz-build bench run clean format \
	package package-test

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(LAUNCHER) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD)

# The tests talk to servers on 127.0.0.1: no proxy of the environment may
# come between.
NO_PROXY_ENV = env -u http_proxy -u https_proxy -u all_proxy -u no_proxy \
	-u HTTP_PROXY -u HTTPS_PROXY -u ALL_PROXY -u NO_PROXY

test: build
	@$(NO_PROXY_ENV) ctest --test-dir $(BUILD) --output-on-failure --timeout 300 -j2
	@$(MAKE) --no-print-directory tsan
	@$(MAKE) --no-print-directory asan
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=5
	@$(MAKE) --no-print-directory package-test

# The task pool, the shared page budget and the search pipeline once more
# under ThreadSanitizer.
TSAN_TESTS = task_pool_test byte_budget_test search_run_test mirror_fetcher_test site_pause_test
tsan: deps
	@cmake -S . -B build-tsan -G Ninja -DKORVANE_SANITIZE=thread -DKORVANE_BUILD_APP=OFF $(LAUNCHER) >/dev/null
	@cmake --build build-tsan --target $(TSAN_TESTS)
	@$(NO_PROXY_ENV) ctest --test-dir build-tsan -R '^(TaskPool|ByteBudget|SearchRun|MirrorHosts|SitePause)' --output-on-failure --timeout 300 -j2

# The whole suite once more under AddressSanitizer and UBSan (the desktop's
# tests on the offscreen platform too); only fontconfig's own leaks are
# suppressed (scripts/lsan.supp).
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
asan: deps
	@cmake -S . -B build-asan -G Ninja -DKORVANE_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug $(LAUNCHER) >/dev/null
	@cmake --build build-asan
	@$(NO_PROXY_ENV) $(SANITIZER_ENV) ctest --test-dir build-asan --output-on-failure --timeout 600 -j2

# The libFuzzer targets (clang, with AddressSanitizer and UBSan), each run
# for FUZZ_SECONDS from its corpus in build-fuzz/corpus; `make test` gives
# each a few seconds, so that one that no longer builds or crashes at once
# fails.
FUZZ_SECONDS ?= 180
fuzz-build: deps
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DKORVANE_FUZZ=ON $(LAUNCHER) >/dev/null
	@cmake --build build-fuzz --target korvane_fuzzers

fuzz: fuzz-build
	@bash scripts/fuzz.sh build-fuzz $(FUZZ_SECONDS)

# Speed goals are measured here, never in unit tests. Each benchmark writes
# its results as JSON too; the table of ratios against the alternatives, each
# with its goal, is made from them at the end (scripts/bench/ratio_table.py).
BENCH_BUILD ?= build-bench
bench: deps
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_BENCH=ON -DKORVANE_BUILD_APP=ON $(LAUNCHER) >/dev/null
	@cmake --build $(BENCH_BUILD) --target korvane_benchmarks
	@rm -rf $(BENCH_BUILD)/bench-json && mkdir -p $(BENCH_BUILD)/bench-json
	@for b in $$(find $(BENCH_BUILD) -name '*_bench' -type f -executable | sort); do \
	  echo "== $$b"; \
	  $(NO_PROXY_ENV) $$b --benchmark_out=$(BENCH_BUILD)/bench-json/$$(basename $$b).json \
	    --benchmark_out_format=json || echo "!! $$b failed"; \
	done
	@python3 scripts/bench/ratio_table.py $(BENCH_BUILD)/bench-json

# The Debian packages, build-package/<name>_<version>_<arch>.deb: korvane-search
# (the command line and the Torznab server, no Qt), korvane (the window; it
# depends on korvane-search) and korvane-demo-sites. A build of its own that
# never replaces its own file (the package manager updates it).
PACKAGE_BUILD ?= build-package
PACKAGE_NAMES = korvane-search korvane korvane-demo-sites
package: deps
	@cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DKORVANE_PACKAGE_BUILD=ON \
	  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON $(LAUNCHER) >/dev/null
	@cmake --build $(PACKAGE_BUILD) --target korvane korvane-search korvane-demo-sites \
	  korvane_package_files
	@rm -f $(foreach name,$(PACKAGE_NAMES),$(PACKAGE_BUILD)/$(name)_*.deb)
	@cd $(PACKAGE_BUILD) && cpack -G DEB >/dev/null
	@ls $(foreach name,$(PACKAGE_NAMES),$(PACKAGE_BUILD)/$(name)_*.deb)

# Checks each package (dpkg-deb, lintian, the desktop and AppStream
# validators), then runs korvane-search unpacked alone into a temporary root
# (a search and the Torznab server), then the other two beside it.
package-test: package
	@bash scripts/package_test.sh $(PACKAGE_BUILD)

run: build
	@bash scripts/run.sh $(BUILD)

format:
	@find src -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) build-*
