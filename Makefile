# Two commands: `make run` starts the editor, `make test` runs every test.
# Both install what is missing first (scripts/setup.sh).
JOBS ?= $(shell nproc)

.PHONY: setup build run test clean

setup:
	@bash scripts/setup.sh

build: setup
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOR_AUTOMATION=OFF >/dev/null
	@cmake --build build -j $(JOBS)

run: build
	@build/bin/vorpane_desktop

test: setup
	@JOBS=$(JOBS) bash scripts/test.sh

clean:
	rm -rf build build-asan build-fuzz
