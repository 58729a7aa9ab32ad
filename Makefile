# The firmware's entry points. `make run` and `make test` install what is
# missing first; `build`, `bench` and `format` are for developers.

JOBS := $(shell nproc)
BUILD := build
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build build-asan build-fuzz test run bench format clean

all: build

deps:
	@scripts/install-deps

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
test: deps build build-asan build-fuzz
	cd $(BUILD)/asan && ctest --output-on-failure -j $(JOBS) -L unit
	cd $(BUILD)/fuzz && ctest --output-on-failure -j $(JOBS) -L fuzz
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE 'bench'

run: deps build
	tools/run-firmware

bench: deps build
	cd $(BUILD) && ctest -V -L bench

format:
	git ls-files '*.cpp' '*.h' '*.hpp' | xargs -r clang-format -i

clean:
	rm -rf $(BUILD)
