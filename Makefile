# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
FUZZ_DIR ?= build-fuzz
JOBS ?= $(shell nproc)

# Options of each build folder. When they differ from the ones a folder was configured with
# (kept in its .make-options), the folder is configured again before building.
BUILD_OPTIONS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The test build treats every compiler warning as an error.
test: BUILD_OPTIONS += -DKESTRUNE_WERROR=ON
SANITIZE_OPTIONS = -G Ninja -DKESTRUNE_TOOLS_ONLY=ON -DKESTRUNE_SANITIZE=ON -DKESTRUNE_WERROR=ON

# configure(folder, options): runs cmake when the folder is new or its options changed.
configure = @if [ ! -f "$(1)/build.ninja" ] || [ "$$(cat "$(1)/.make-options" 2>/dev/null)" != "$(2)" ]; then \
	cmake -S . -B "$(1)" $(2) && echo "$(2)" > "$(1)/.make-options"; fi

.PHONY: run test test-sanitize fuzz build package deps-run deps-test deps-fuzz deps-package

run: deps-run build
	@scripts/run.sh "$(BUILD_DIR)/src/kestrune"

test: deps-test build
	cd "$(BUILD_DIR)" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-sanitize

# The image converter and its corpus test once more, built with AddressSanitizer and UBSan.
test-sanitize: deps-test
	$(call configure,$(SANITIZE_DIR),$(SANITIZE_OPTIONS))
	cmake --build "$(SANITIZE_DIR)" -j $(JOBS)
	ctest --test-dir "$(SANITIZE_DIR)" --output-on-failure -j $(JOBS)

# The image converter's libFuzzer harness, built with clang into $(FUZZ_DIR)/tools/nconvert_fuzz.
fuzz: deps-fuzz
	@[ -f "$(FUZZ_DIR)/build.ninja" ] || CC=clang CXX=clang++ cmake -S . -B "$(FUZZ_DIR)" -G Ninja -DKESTRUNE_TOOLS_ONLY=ON -DKESTRUNE_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build "$(FUZZ_DIR)" -j $(JOBS) --target nconvert_fuzz

build:
	$(call configure,$(BUILD_DIR),$(BUILD_OPTIONS))
	cmake --build "$(BUILD_DIR)" -j $(JOBS)

# The Debian package, built by CPack and copied here: sudo apt install ./kestrune_*.deb
package: deps-package build
	rm -rf "$(BUILD_DIR)/package" && rm -f kestrune_*.deb
	cpack --config "$(BUILD_DIR)/CPackConfig.cmake" -B "$(BUILD_DIR)/package"
	cp "$(BUILD_DIR)"/package/kestrune_*.deb .

deps-run:
	@scripts/install-deps.sh run

deps-test:
	@scripts/install-deps.sh test

deps-fuzz:
	@scripts/install-deps.sh fuzz

deps-package:
	@scripts/install-deps.sh package
