# A thin front to CMake's presets: `make run` and `make test` are all a new machine needs.
# Each tree is configured once; later builds re-run CMake by themselves when needed.
NATIVE_DIR := build/native
PROGRAM_DIR := build/program
WINDOWS_DIR := build/windows

.PHONY: all run test build-deps test-deps program native windows format clean

all: native

$(PROGRAM_DIR)/build.ninja:
	cmake --preset program

$(NATIVE_DIR)/build.ninja:
	cmake --preset native -DGREETING_WINDOWS_BUILD_DIR=$(abspath $(WINDOWS_DIR))

$(WINDOWS_DIR)/build.ninja:
	cmake --preset windows

program: $(PROGRAM_DIR)/build.ninja
	cmake --build --preset program

native: $(NATIVE_DIR)/build.ninja
	cmake --build --preset native

windows: $(WINDOWS_DIR)/build.ninja
	cmake --build --preset windows

run: build-deps
	@$(MAKE) --no-print-directory program
	@./$(PROGRAM_DIR)/greeting

build-deps:
	@./scripts/install-deps build

test-deps:
	@./scripts/install-deps test

test: test-deps
	$(MAKE) windows native
	ctest --preset native

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build
