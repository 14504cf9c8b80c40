# Set-up, build and tests of Velmora on Debian.
#   make demo   install what is missing, build, fit model_linReg from R
#   make test   install what is missing, build, run the C++ and R tests
#   make validate  simulation-based calibration of every model (long)

SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build
LIBRARY := $(abspath $(BUILD)/library)
USER_MAKEVARS := $(abspath $(BUILD)/Makevars)
CPP_BUILD := $(BUILD)/cpp
SANITIZE_BUILD := $(BUILD)/cpp-sanitize
FUZZ_BUILD := $(BUILD)/fuzz
FUZZERS := plain horseshoe errors_in_variables
FUZZ_SECONDS ?= 60
# An AddressSanitizer build of a Stan translation unit peaks near 2 GB.
SANITIZE_JOBS ?= 6

export R_LIBS := $(LIBRARY)

.PHONY: all deps install demo test test-cpp test-sanitize fuzz test-r \
  validate check clean

all: install

deps:
	tools/install-debian-deps.sh

# Without -g: a third faster to build and thirty times smaller.
$(USER_MAKEVARS):
	mkdir -p $(BUILD)
	echo 'CXX14FLAGS = -O2 -Wall -Wextra' > $@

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

check: deps
	mkdir -p $(BUILD)/check
	cd $(BUILD)/check && R CMD build ../.. && \
	  R CMD check --no-manual Velmora_*.tar.gz

clean:
	rm -rf $(BUILD) src/*.o src/*.so src/models/*/*.o src/registration/*.o
