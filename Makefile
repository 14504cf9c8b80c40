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

export R_LIBS := $(LIBRARY)

.PHONY: all deps install demo test test-cpp test-r validate check clean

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
