# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
FUZZ_DIR ?= build-fuzz
JOBS ?= $(shell nproc)

.PHONY: run test test-sanitize fuzz build deps-run deps-test deps-fuzz

run: deps-run build
	@scripts/run.sh "$(BUILD_DIR)/src/kestrune"

test: deps-test build
	cd "$(BUILD_DIR)" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-sanitize

# The image converter and its corpus test once more, built with AddressSanitizer and UBSan.
test-sanitize: deps-test
	@[ -f "$(SANITIZE_DIR)/build.ninja" ] || cmake -S . -B "$(SANITIZE_DIR)" -G Ninja -DKESTRUNE_TOOLS_ONLY=ON -DKESTRUNE_SANITIZE=ON
	cmake --build "$(SANITIZE_DIR)" -j $(JOBS)
	ctest --test-dir "$(SANITIZE_DIR)" --output-on-failure -j $(JOBS)

# The image converter's libFuzzer harness, built with clang into $(FUZZ_DIR)/tools/nconvert_fuzz.
fuzz: deps-fuzz
	@[ -f "$(FUZZ_DIR)/build.ninja" ] || CC=clang CXX=clang++ cmake -S . -B "$(FUZZ_DIR)" -G Ninja -DKESTRUNE_TOOLS_ONLY=ON -DKESTRUNE_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build "$(FUZZ_DIR)" -j $(JOBS) --target nconvert_fuzz

build:
	@[ -f "$(BUILD_DIR)/build.ninja" ] || cmake -S . -B "$(BUILD_DIR)" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build "$(BUILD_DIR)" -j $(JOBS)

deps-run:
	@scripts/install-deps.sh run

deps-test:
	@scripts/install-deps.sh test

deps-fuzz:
	@scripts/install-deps.sh fuzz
