# A thin front to CMake's presets: `make run` and `make test` are all a new machine needs.
# Each tree is configured once; later builds re-run CMake by themselves when needed.
NATIVE_DIR := build/native
SANITIZE_DIR := build/sanitize
PROGRAM_DIR := build/program
WINDOWS_DIR := build/windows

.PHONY: all run test lint fuzz build-deps test-deps program native sanitize windows clean

all: native

$(PROGRAM_DIR)/build.ninja:
	cmake --preset program

$(NATIVE_DIR)/build.ninja:
	cmake --preset native -DGREETING_WINDOWS_BUILD_DIR=$(abspath $(WINDOWS_DIR))

$(SANITIZE_DIR)/build.ninja:
	cmake --preset sanitize

$(WINDOWS_DIR)/build.ninja:
	cmake --preset windows

program: $(PROGRAM_DIR)/build.ninja
	cmake --build --preset program

native: $(NATIVE_DIR)/build.ninja
	cmake --build --preset native

sanitize: $(SANITIZE_DIR)/build.ninja
	cmake --build --preset sanitize

windows: $(WINDOWS_DIR)/build.ninja
	cmake --build --preset windows

run: build-deps
	@$(MAKE) --no-print-directory program
	@./$(PROGRAM_DIR)/greeting

build-deps:
	@./scripts/install-deps build

test-deps:
	@./scripts/install-deps test

# The format and the lint first, then every test, then the native ones again with
# the sanitizers watching.
test: test-deps
	$(MAKE) lint
	$(MAKE) windows native sanitize
	ctest --preset native
	ctest --preset sanitize

# Every source in the house format (.clang-format), and the native sources clean under
# the checks of .clang-tidy (the Windows ones would need the Windows headers).
FORMATTED = $(shell git ls-files '*.cpp' '*.hpp' '*.c')
TIDIED = $(shell git ls-files 'src/*.cpp' 'tests/*.cpp' | grep -v -e '/windows/' -e '/fuzz/')
lint: test-deps $(NATIVE_DIR)/build.ninja
	@echo "lint: clang-format and clang-tidy over $(words $(FORMATTED)) files"
	@clang-format --dry-run --Werror $(FORMATTED)
	@run-clang-tidy -quiet -p $(NATIVE_DIR) $(addprefix $(CURDIR)/,$(TIDIED)) > $(NATIVE_DIR)/clang-tidy.log 2>&1 \
	    || { grep -E -A3 'warning:|error:' $(NATIVE_DIR)/clang-tidy.log; exit 1; }

# Each fuzz target for a minute, its corpus kept in the build tree between runs.
FUZZ_TARGETS := key_decoder_fuzz line_entry_fuzz
FUZZ_DIR := build/fuzz/tests/fuzz
fuzz:
	@./scripts/install-deps fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz --target $(FUZZ_TARGETS)
	for target in $(FUZZ_TARGETS); do \
	    mkdir -p $(FUZZ_DIR)/corpus-$$target && \
	    $(FUZZ_DIR)/$$target -max_total_time=60 $(FUZZ_DIR)/corpus-$$target || exit 1; \
	done

# The program against a floor of plain terminal I/O, natively and under Wine: it
# prints figures and never fails (bench/README.md). BENCH_ARGS=--native runs one.
.PHONY: bench
bench: program windows
	-@python3 bench/run $(BENCH_ARGS)

clean:
	rm -rf build
