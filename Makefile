# Front door for the usual jobs; CMake does the building.
BUILD ?= build
PREFIX ?= /usr/local
SAN_BUILD ?= build-san
TSAN_BUILD ?= build-tsan
PORTABLE_BUILD ?= build-portable
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# One target per tests/fuzz/fuzz_NAME.cpp, as tests/CMakeLists.txt builds them.
FUZZ_TARGETS := $(patsubst tests/fuzz/fuzz_%.cpp,%,$(wildcard tests/fuzz/fuzz_*.cpp))
CMAKE_FLAGS ?=
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build build-tests demo check fuzz windows check-windows install package clean

all: build

# The release build in $(BUILD); its tests are left out where GoogleTest is missing.
CONFIGURE = cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build:
	$(CONFIGURE) -DRUVENKAL_REQUIRE_GTEST=OFF
	cmake --build $(BUILD) -j $(JOBS)

# The build with every test, GoogleTest required.
build-tests:
	$(CONFIGURE) -DRUVENKAL_REQUIRE_GTEST=ON
	cmake --build $(BUILD) -j $(JOBS)

# Condenses the bundled Shift_JIS sales table by shop and item and shows the result. It builds
# the program alone: a first look should not wait for the test programs, even where GoogleTest
# is installed.
demo:
	$(CONFIGURE) -DRUVENKAL_REQUIRE_GTEST=OFF
	cmake --build $(BUILD) -j $(JOBS) --target ruvenkal
	@sh examples/demo.sh $(BUILD)/ruvenkal

# Every test twice: against the release build, then built and run with AddressSanitizer and
# UndefinedBehaviorSanitizer; the tests that condense on several threads once more, with
# ThreadSanitizer; and the end-to-end and fault tests against the portable POSIX build, which
# writes its output as a named temporary file as macOS and the BSDs do.
check: build-tests
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake -S . -B $(SAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUVENKAL_SANITIZE=ON -DRUVENKAL_REQUIRE_GTEST=ON $(CMAKE_FLAGS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)
	cmake -S . -B $(TSAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUVENKAL_TSAN=ON -DRUVENKAL_REQUIRE_GTEST=ON $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -R 'fuzz_replay_parallel|e2e_threads|ManyThreads|LargeTable|Parallel\.|InOrderPool\.|Fold\.'
	cmake -S . -B $(PORTABLE_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DRUVENKAL_PORTABLE_POSIX=ON -DRUVENKAL_REQUIRE_GTEST=ON $(CMAKE_FLAGS)
	cmake --build $(PORTABLE_BUILD) -j $(JOBS)
	ctest --test-dir $(PORTABLE_BUILD) --output-on-failure -j $(JOBS) -R 'EndToEnd|Faults|Interrupt|e2e_threads'

# Runs each fuzz target for FUZZ_SECONDS, starting from the stored corpus; new inputs and any
# crash go under $(FUZZ_BUILD).
fuzz:
	cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DRUVENKAL_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/crashes; \
	  $(FUZZ_BUILD)/tests/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/crashes/ $(FUZZ_BUILD)/corpus/$$t tests/fuzz/corpus/$$t; \
	done; \
	echo "fuzz: $(words $(FUZZ_TARGETS)) passed, 0 failed"

# The Windows programs, cross-built with mingw-w64: build-win64/ruvenkal.exe (x86-64) and
# build-win32/ruvenkal.exe (x86).
windows:
	cmake -S . -B build-win64 $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DRUVENKAL_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
	cmake --build build-win64 -j $(JOBS)
	cmake -S . -B build-win32 $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DRUVENKAL_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
	cmake --build build-win32 -j $(JOBS)

# The end-to-end table against the Windows program under Wine (x86-64; the x86 one too with
# WINE32=1, where 32-bit Wine is installed), expecting the same bytes as on Linux.
check-windows: build-tests windows
	tests/wine/check $(BUILD)/tests/e2e_tests $(CURDIR)/build-win64/ruvenkal.exe $(if $(WINE32),$(CURDIR)/build-win32/ruvenkal.exe)

# Installs bin/ruvenkal, the man pages (English and Japanese, gzipped) and the README, copyright
# and changelog under PREFIX.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# $(BUILD)/packages/ruvenkal_*.deb, and build-win64/packages/ruvenkal-*-windows.zip holding
# both Windows programs, the sample table and examples/demo.cmd.
package: build windows
	cd $(BUILD) && cpack
	cmake -S . -B build-win64 -DRUVENKAL_WIN32_EXE=$(CURDIR)/build-win32/ruvenkal.exe
	cmake --build build-win64 -j $(JOBS)
	cd build-win64 && cpack

clean:
	rm -rf $(BUILD) build-*
