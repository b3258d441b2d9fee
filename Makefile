# A thin front to CMake's presets. Each target first installs what it needs
# (scripts/install-deps GROUP); each build tree is configured once, and later builds
# re-run CMake by themselves when needed. `make help` lists the targets.
NATIVE_DIR := build/native
SANITIZE_DIR := build/sanitize
PROGRAM_DIR := build/program
WINDOWS_DIR := build/windows
LINT_DIR := build/lint
DIST_DIR := build/dist
TEST_JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := key_decoder_fuzz line_entry_fuzz
MAKEFLAGS += --no-print-directory

.PHONY: help run keys program native sanitize windows test differential lint fuzz bench dist dist-check picture clean
# Targets run their prerequisites in the order written: what they need is installed first.
.NOTPARALLEL:

help:
	@echo "make TARGET, where TARGET is one of (each installs what it needs first):"
	@echo "  run         build the program and run the dialogue in this terminal"
	@echo "  program     the program alone: $(PROGRAM_DIR)/greeting"
	@echo "  keys        the key inspector: what the program makes of each key you press"
	@echo "  test        lint, then every test side by side, natively and under the sanitizers"
	@echo "              (TEST_JOBS=$(TEST_JOBS) at a time)"
	@echo "  native      the program and its tests: $(NATIVE_DIR)"
	@echo "  differential  generated cases on every console against the reference: CASES=N from"
	@echo "              SEED=N (one case: every console, shrunk on a difference), CONSOLES=a,b"
	@echo "  sanitize    the same under AddressSanitizer and UBSan: $(SANITIZE_DIR)"
	@echo "  windows     the Windows program, cross-compiled: $(WINDOWS_DIR)/greeting.exe"
	@echo "  lint        the house format (.clang-format) and clang-tidy (.clang-tidy)"
	@echo "  fuzz        each fuzz target for FUZZ_SECONDS=$(FUZZ_SECONDS) from its seed corpus"
	@echo "  bench       each figure against the cheapest program that does as much (bench/README.md)"
	@echo "  dist        the .deb and the .zip: $(DIST_DIR)"
	@echo "  dist-check  dist, lintian, a dialogue with each packaged program (the .exe under"
	@echo "              Wine), then the commit built twice in fresh clones and compared"
	@echo "  picture     docs/dialogue.png again, from a run in xterm under Xvfb"
	@echo "  clean       remove build/"
	@echo "One test: ctest --preset native -N lists them, ctest --preset native -R NAME runs one."

# A target this file does not know, or a file no rule makes.
.DEFAULT:
	@echo "make: no target '$@' here; 'make help' lists them" >&2; exit 2

# What a target needs, from scripts/install-deps.
deps-%:
	@./scripts/install-deps $*

$(PROGRAM_DIR)/build.ninja:
	cmake --preset program

$(NATIVE_DIR)/build.ninja:
	cmake --preset native -DGREETING_WINDOWS_BUILD_DIR=$(abspath $(WINDOWS_DIR))

$(SANITIZE_DIR)/build.ninja:
	cmake --preset sanitize

$(WINDOWS_DIR)/build.ninja:
	cmake --preset windows

run: program
	@./$(PROGRAM_DIR)/greeting

# The key inspector (tools/keys), for a terminal that sends something odd.
keys: deps-build $(PROGRAM_DIR)/build.ninja
	cmake --build --preset program --target keys
	@./$(PROGRAM_DIR)/tools/keys/keys

program: deps-build $(PROGRAM_DIR)/build.ninja
	cmake --build --preset program

native: deps-test $(NATIVE_DIR)/build.ninja
	cmake --build --preset native

sanitize: deps-test $(SANITIZE_DIR)/build.ninja
	cmake --build --preset sanitize

windows: deps-windows $(WINDOWS_DIR)/build.ninja
	cmake --build --preset windows

# Generated cases on every console, each judged by the reference (tests/differential):
# SEED alone replays that one case; CASES runs that many from SEED (or 1).
SEED ?=
CASES ?=
CONSOLES ?=
DIFFERENTIAL_ARGS = --seed $(or $(SEED),1) --cases $(or $(CASES),1) --jobs $(TEST_JOBS) \
    $(if $(CONSOLES),--console $(CONSOLES)) --native $(NATIVE_DIR)/greeting \
    --windows $(WINDOWS_DIR)/greeting.exe --windows-tools $(WINDOWS_DIR)/tests/differential/windows \
    --readme README.md --scratch $(abspath build/differential)
differential: deps-test windows native
	@$(NATIVE_DIR)/tests/differential/differential $(DIFFERENTIAL_ARGS)

# The format and the lint first, then every test side by side, then the native ones
# again with the sanitizers watching; each run ends with a line per suite.
test: deps-test lint windows native sanitize
	@./scripts/run-tests native $(TEST_JOBS)
	@./scripts/run-tests sanitize $(TEST_JOBS)

# Every source in the house format (.clang-format), and the native sources clean under
# the checks of .clang-tidy (the Windows ones would need the Windows headers), read with
# the compile commands of a tree of its own.
FORMATTED = $(shell git ls-files '*.cpp' '*.hpp' '*.c')
TIDIED = $(shell git ls-files 'src/*.cpp' 'tests/*.cpp' | grep -v -e '/windows/')
lint: deps-lint
	@mkdir -p build
	@cmake --preset lint > $(LINT_DIR).log 2>&1 || { cat $(LINT_DIR).log; exit 1; }
	@echo "lint: clang-format and clang-tidy over $(words $(FORMATTED)) files"
	@clang-format --dry-run --Werror $(FORMATTED)
	@run-clang-tidy -quiet -p $(LINT_DIR) $(addprefix $(CURDIR)/,$(TIDIED)) > $(LINT_DIR)/clang-tidy.log 2>&1 \
	    || { grep -E -A3 'warning:|error:' $(LINT_DIR)/clang-tidy.log; exit 1; }
	@echo "lint: clean"

# Each fuzz target for FUZZ_SECONDS, from its seed corpus (tests/fuzz/corpus/TARGET);
# one verdict line per target, and a failure if any crashed.
fuzz: deps-fuzz
	@mkdir -p build
	@cmake --preset fuzz > build/fuzz.log 2>&1 || { cat build/fuzz.log; exit 1; }
	@cmake --build --preset fuzz --target $(FUZZ_TARGETS) >> build/fuzz.log 2>&1 || { cat build/fuzz.log; exit 1; }
	@./scripts/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Each figure against the cheapest program that does as much, natively and under Wine: it
# prints figures and never fails (bench/README.md). BENCH_ARGS=--native runs one.
bench: deps-bench program windows
	-@python3 bench/run $(BENCH_ARGS)

# The .deb of the native program and the .zip of the Windows one, named after the
# version in CMakeLists.txt, with what each holds. Their files bear the time of the
# commit, not of the build, so that two builds of one commit give the same packages.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
PACKAGE_TIME = $(if $(SOURCE_DATE_EPOCH),SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH))
dist: deps-dist program windows
	$(PACKAGE_TIME) cpack --preset deb
	$(PACKAGE_TIME) cpack --preset zip
	@./scripts/check-dist list $(DIST_DIR)

# The packages linted and their programs run, then the commit built twice and compared.
dist-check: deps-dist-check dist
	@./scripts/check-dist run $(DIST_DIR)
	@./scripts/check-dist reproduce $(DIST_DIR)

picture: deps-picture program
	@./scripts/take-picture $(PROGRAM_DIR)/greeting docs/dialogue.png

clean:
	rm -rf build
