# The two commands of the README (qvt.sh gives them to a machine without
# make, installing it first):
#   make run   installs what is missing, builds, runs the host's default job
#              (headless, alike on every machine)
#   make test  installs what is missing, builds, runs every test
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all setup configure build run test clean

all: build

setup:
	@sh scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) > $(BUILD).configure.log 2>&1 || (cat $(BUILD).configure.log; exit 1)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/bin/qvthost --headless

# A fresh build has no record of how long each test takes, so ctest would
# start the longest ones last; the committed record starts them first.
test: build
	@mkdir -p $(BUILD)/Testing/Temporary
	@[ -f $(BUILD)/Testing/Temporary/CTestCostData.txt ] || cp scripts/test-costs.txt $(BUILD)/Testing/Temporary/CTestCostData.txt
	@cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 600

clean:
	rm -rf $(BUILD) $(BUILD).configure.log
