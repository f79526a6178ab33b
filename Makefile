# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build deps-run deps-test

run: deps-run build
	@scripts/run.sh "$(BUILD_DIR)/src/kestrune"

test: deps-test build
	cd "$(BUILD_DIR)" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

build:
	@[ -f "$(BUILD_DIR)/build.ninja" ] || cmake -S . -B "$(BUILD_DIR)" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build "$(BUILD_DIR)" -j $(JOBS)

deps-run:
	@scripts/install-deps.sh run

deps-test:
	@scripts/install-deps.sh test
