# A thin front to CMake's presets: `make run` and `make test` are all a new machine needs.
NATIVE_DIR := build/native
WINDOWS_DIR := build/windows

.PHONY: all run test deps native windows format clean

all: native

native:
	cmake --preset native -DGREETING_WINDOWS_BUILD_DIR=$(abspath $(WINDOWS_DIR))
	cmake --build --preset native

windows:
	cmake --preset windows
	cmake --build --preset windows

run: native
	@./$(NATIVE_DIR)/greeting

deps:
	@./scripts/install-test-deps

test: deps windows native
	ctest --preset native

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build
