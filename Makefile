# Set-up, build and tests of Velmora on Debian.
#   make demo   install what is missing, build, fit model_linReg from R
#   make test   install what is missing, build, run the C++ and R tests
#   make validate  simulation-based calibration of every model (long)
#   make bench  time the models (not part of make test)

SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build
LIBRARY := $(abspath $(BUILD)/library)
USER_MAKEVARS := $(abspath $(BUILD)/Makevars)
CPP_BUILD := $(BUILD)/cpp
BENCH_BUILD := $(BUILD)/bench
BENCH_REPETITIONS ?= 15
BENCH_MIN_TIME ?= 0.1
BENCH_BUILD_JOBS ?= 8
SANITIZE_BUILD := $(BUILD)/cpp-sanitize
FUZZ_BUILD := $(BUILD)/fuzz
FUZZERS := plain horseshoe errors_in_variables
FUZZ_SECONDS ?= 60
# An AddressSanitizer build of a Stan translation unit peaks near 2 GB.
SANITIZE_JOBS ?= 6

export R_LIBS := $(LIBRARY)

.PHONY: all deps install demo test test-cpp test-sanitize fuzz test-r \
  validate check clean bench bench-gradients bench-sampling bench-build

all: install

deps:
	tools/install-debian-deps.sh

# Without -g: a third faster to build and thirty times smaller. GCC collects
# its garbage more often: a model's translation unit (the model, rstan's
# sampler object and every Stan service for it) then stays under 2 GB, for a
# tenth more compile time and the same code. The flag is GCC's and this
# machine's, so it lives here and not in the package's portable Makevars.
$(USER_MAKEVARS): Makefile
	mkdir -p $(BUILD)
	echo 'CXX14FLAGS = -O2 -Wall -Wextra --param=ggc-min-expand=20' > $@

install: deps $(USER_MAKEVARS)
	mkdir -p $(LIBRARY)
	R_MAKEVARS_USER=$(USER_MAKEVARS) MAKEFLAGS=-j$(JOBS) \
	  R CMD INSTALL --no-test-load --library=$(LIBRARY) .

demo: install
	Rscript --vanilla tools/demo.R

test-cpp: deps
	cmake -S tests/cpp -B $(CPP_BUILD) > /dev/null
	$(MAKE) -C $(CPP_BUILD) -j$(JOBS) --no-print-directory
	cd $(CPP_BUILD) && ctest -j$(JOBS) --output-on-failure

# The same tests built with AddressSanitizer and UBSan: a leak, undefined
# behaviour or a read past a buffer fails them.
test-sanitize: deps
	cmake -S tests/cpp -B $(SANITIZE_BUILD) -DVELMORA_SANITIZE=ON > /dev/null
	$(MAKE) -C $(SANITIZE_BUILD) -j$(SANITIZE_JOBS) --no-print-directory
	cd $(SANITIZE_BUILD) && ctest -j$(JOBS) --output-on-failure

# Each libFuzzer target for FUZZ_SECONDS, all at once.
fuzz: deps
	cmake -S tests/cpp -B $(FUZZ_BUILD) -DVELMORA_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=clang++ > /dev/null
	$(MAKE) -C $(FUZZ_BUILD) -j$(JOBS) --no-print-directory
	tools/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZERS)

test-r: install
	Rscript --vanilla tools/run_r_tests.R

# Both levels run and print their summaries even when the first fails.
test: install
	status=0; \
	$(MAKE) --no-print-directory test-cpp || status=1; \
	$(MAKE) --no-print-directory test-r || status=1; \
	exit $$status

# Writes the rank plots, ranks and summary table under validation/; fails
# when a group of ranks is not uniform.
validate: install
	Rscript --vanilla validation/sbc.R

# Timings, not tests: the gradients, NUTS from R and the package's build,
# one after another, each printing its table and writing it in markdown to
# $(BENCH_BUILD). The repetitions of all gradient benchmarks are interleaved,
# so that a change in the machine's load falls on every column alike; one
# repetition can then differ from the next by a third, hence the median of
# fifteen.
bench:
	$(MAKE) --no-print-directory bench-gradients
	$(MAKE) --no-print-directory bench-sampling
	$(MAKE) --no-print-directory bench-build

bench-gradients: deps
	cmake -S bench -B $(BENCH_BUILD) > /dev/null
	$(MAKE) -C $(BENCH_BUILD) -j$(JOBS) --no-print-directory
	$(BENCH_BUILD)/velmora_bench --table=$(BENCH_BUILD)/gradients.md \
	  --benchmark_repetitions=$(BENCH_REPETITIONS) \
	  --benchmark_report_aggregates_only=true \
	  --benchmark_enable_random_interleaving=true \
	  --benchmark_min_time=$(BENCH_MIN_TIME)

bench-sampling: install
	mkdir -p $(BENCH_BUILD)
	Rscript --vanilla bench/sampling.R $(BENCH_BUILD)/sampling.md

bench-build: deps $(USER_MAKEVARS)
	mkdir -p $(BENCH_BUILD)
	bench/build_cost.sh $(BENCH_BUILD_JOBS) $(USER_MAKEVARS) \
	  $(BENCH_BUILD)/build.md

check: deps
	mkdir -p $(BUILD)/check
	cd $(BUILD)/check && R CMD build ../.. && \
	  R CMD check --no-manual Velmora_*.tar.gz

clean:
	rm -rf $(BUILD) src/*.o src/*.so src/models/*/*.o src/registration/*.o
