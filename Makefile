# The firmware's entry points. `make run`, `make test` and `make bench`
# install what they need and is missing first; `build` and `format` are for
# developers.

JOBS := $(shell nproc)
BUILD := build
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps deps-run deps-test deps-bench build build-asan build-fuzz test run bench format clean

all: build

deps:
	@scripts/install-deps all

deps-run deps-test deps-bench:
	@scripts/install-deps $(@:deps-%=%)

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

$(BUILD)/asan/build.ninja:
	cmake -S . -B $(BUILD)/asan $(CMAKE_FLAGS) -DTARSINU_SANITIZE=ON

$(BUILD)/fuzz/build.ninja:
	cmake -S . -B $(BUILD)/fuzz $(CMAKE_FLAGS) -DTARSINU_FUZZ=ON \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

build: $(BUILD)/build.ninja
	ninja -C $(BUILD) -j $(JOBS)

build-asan: $(BUILD)/asan/build.ninja
	ninja -C $(BUILD)/asan -j $(JOBS)

build-fuzz: $(BUILD)/fuzz/build.ninja
	ninja -C $(BUILD)/fuzz -j $(JOBS)

# Every test: the unit tests under ASan/UBSan, the fuzzers for their fixed
# time, then the unit and system tests of the main build.
test: deps-test build build-asan build-fuzz
	cd $(BUILD)/asan && ctest --output-on-failure -j $(JOBS) -L unit
	cd $(BUILD)/fuzz && ctest --output-on-failure -j $(JOBS) -L fuzz
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE 'bench'

# It ends with status 0 however the console is left (see tools/run-firmware).
run: deps-run build
	@tools/run-firmware

# A missed target is no failure; the table at the end shows every verdict.
# The build is configured again so that baselines installed after its first
# configuration (D-Bus) are found.
bench: deps-bench $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) >/dev/null
	ninja -C $(BUILD) -j $(JOBS)
	@status=0; (cd $(BUILD) && ctest -V -L bench --output-log bench.log) || status=$$?; \
	tools/bench-summary $(BUILD)/bench.log; exit $$status

format:
	git ls-files '*.cpp' '*.h' '*.hpp' | xargs -r clang-format -i

clean:
	rm -rf $(BUILD)
