# The two commands of the README (qvt.sh gives them to a machine without
# make, installing it first):
#   make run   installs what is missing, builds, runs the host's default job
#              (headless, alike on every machine)
#   make test  installs what is missing, builds, runs every test
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=
# Extra ctest arguments (CI gives a failed test a second run).
CTEST_FLAGS ?=

.PHONY: all setup configure build run test clean tsan fuzz fuzz-run

all: build

setup:
	@sh scripts/setup.sh

# The file API query asks the configure for the targets' model, which
# scripts/tsan-pick and its test read.
configure: setup
	@mkdir -p $(BUILD)/.cmake/api/v1/query && touch $(BUILD)/.cmake/api/v1/query/codemodel-v2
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
	@cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 600 $(CTEST_FLAGS)

# The ThreadSanitizer build of the threaded libraries' tests, run with every
# report fatal (scripts/tsan-tests.txt lists the programs and the tests).
# TSAN_BASE=commit runs only the libraries changed since it, as CI does.
TSAN_BUILD ?= build-tsan
TSAN_BASE ?=
tsan: setup
	@mkdir -p $(TSAN_BUILD)/.cmake/api/v1/query && touch $(TSAN_BUILD)/.cmake/api/v1/query/codemodel-v2
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DQVT_TSAN=ON -DQVT_BUILD_BENCH=OFF $(CMAKE_FLAGS) > $(TSAN_BUILD).configure.log 2>&1 || (cat $(TSAN_BUILD).configure.log; exit 1)
	@CTEST_FLAGS='$(CTEST_FLAGS)' sh scripts/tsan-run.sh $(TSAN_BUILD) $(JOBS) '$(TSAN_BASE)'

# The libFuzzer targets, built by Debian's clang with AddressSanitizer and
# UndefinedBehaviorSanitizer; `make fuzz-run SECONDS=N` runs each for N s,
# FUZZ_JOBS at once, those whose names match FUZZ_TARGETS (grep -E).
FUZZ_BUILD ?= build-fuzz
SECONDS ?= 60
FUZZ_JOBS ?= 1
FUZZ_TARGETS ?= .
fuzz: setup
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DQVT_FUZZ=ON -DQVT_BUILD_TESTS=OFF -DQVT_BUILD_BENCH=OFF \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS) > $(FUZZ_BUILD).configure.log 2>&1 || (cat $(FUZZ_BUILD).configure.log; exit 1)
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz

fuzz-run: fuzz
	@sh scripts/fuzz-run.sh $(FUZZ_BUILD) $(SECONDS) $(FUZZ_JOBS) '$(FUZZ_TARGETS)'

clean:
	rm -rf $(BUILD) $(BUILD).configure.log
