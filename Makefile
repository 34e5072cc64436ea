# Front door for the usual jobs; CMake does the building.
BUILD ?= build
SAN_BUILD ?= build-san
CMAKE_FLAGS ?=
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo check clean

all: build

build:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Condenses the bundled Shift_JIS sales table by shop and item and shows the result.
demo: build
	@sh examples/demo.sh $(BUILD)/ruvenkal

# Every test twice: against the release build, then built and run with AddressSanitizer and
# UndefinedBehaviorSanitizer.
check: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake -S . -B $(SAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUVENKAL_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-*
