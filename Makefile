# Two commands: `make run` starts the editor, `make test` runs every test.
# Both install what is missing first (scripts/setup.sh). The builds are the CMake presets in
# CMakePresets.json: `make run` builds in build-run/, `make test` in build/, build-asan/ and
# build-fuzz/. `make format` formats the C++ and front-end sources (scripts/format.sh).
JOBS ?= $(shell nproc)

.PHONY: setup build run test format clean

setup:
	@bash scripts/setup.sh

build: setup
	@cmake --preset run >/dev/null
	@cmake --build --preset run -j $(JOBS)

run: build
	@build-run/bin/vorpane_desktop

test: setup
	@JOBS=$(JOBS) bash scripts/test.sh

format: setup
	@JOBS=$(JOBS) bash scripts/format.sh --write

clean:
	rm -rf build build-run build-asan build-fuzz
