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
# Warnings are errors where the project tests itself (check, check-windows, check-package,
# fuzz), not in a build for use, which a new compiler's new warning must not break.
WERROR ?= OFF
check check-windows check-package fuzz: WERROR = ON
# The packages' file times: the last commit's, so that two builds of one commit give the same
# bytes; outside a git checkout, the date of the changelog's last entry.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null || \
  date -d "$$(sed -n 's/^ -- .*>  //p' packaging/changelog | head -n 1)" +%s)
export SOURCE_DATE_EPOCH

.PHONY: all build build-tests program demo check fuzz windows check-windows install package \
  package-deb package-windows check-package clean

all: build

# The release build in $(BUILD); its tests are left out where GoogleTest is missing.
CONFIGURE = cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR) $(CMAKE_FLAGS)

build:
	$(CONFIGURE) -DRUVENKAL_REQUIRE_GTEST=OFF
	cmake --build $(BUILD) -j $(JOBS)

# The program and its pages alone, without the test programs, even where GoogleTest is
# installed: what a first look, installing and packaging need.
program:
	$(CONFIGURE) -DRUVENKAL_REQUIRE_GTEST=OFF
	cmake --build $(BUILD) -j $(JOBS) --target ruvenkal

# The build with every test, GoogleTest required.
build-tests:
	$(CONFIGURE) -DRUVENKAL_REQUIRE_GTEST=ON
	cmake --build $(BUILD) -j $(JOBS)

# Condenses the bundled Shift_JIS sales table by shop and item and shows the result.
demo: program
	@sh examples/demo.sh $(BUILD)/ruvenkal

# Every test twice: against the release build, then built and run with AddressSanitizer and
# UndefinedBehaviorSanitizer; the tests that condense on several threads once more, with
# ThreadSanitizer; and the end-to-end and fault tests against the portable POSIX build, which
# writes its output as a named temporary file as macOS and the BSDs do.
check: build-tests
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake -S . -B $(SAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUVENKAL_SANITIZE=ON -DRUVENKAL_REQUIRE_GTEST=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR) $(CMAKE_FLAGS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)
	cmake -S . -B $(TSAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUVENKAL_TSAN=ON -DRUVENKAL_REQUIRE_GTEST=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR) $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -R 'fuzz_replay_parallel|e2e_threads|ManyThreads|LargeTable|Parallel\.|InOrderPool\.|Fold\.'
	cmake -S . -B $(PORTABLE_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DRUVENKAL_PORTABLE_POSIX=ON -DRUVENKAL_REQUIRE_GTEST=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR) $(CMAKE_FLAGS)
	cmake --build $(PORTABLE_BUILD) -j $(JOBS)
	ctest --test-dir $(PORTABLE_BUILD) --output-on-failure -j $(JOBS) -R 'EndToEnd|Faults|Interrupt|e2e_threads'

# Runs each fuzz target for FUZZ_SECONDS, starting from the stored corpus; new inputs and any
# crash go under $(FUZZ_BUILD).
fuzz:
	cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DRUVENKAL_FUZZ=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/crashes; \
	  $(FUZZ_BUILD)/tests/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/crashes/ $(FUZZ_BUILD)/corpus/$$t tests/fuzz/corpus/$$t; \
	done; \
	echo "fuzz: $(words $(FUZZ_TARGETS)) passed, 0 failed"

# The Windows programs, cross-built with mingw-w64: build-win64/ruvenkal.exe (x86-64) and
# build-win32/ruvenkal.exe (x86).
WINDOWS_CONFIGURE = $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR)
windows:
	cmake -S . -B build-win64 $(WINDOWS_CONFIGURE) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
	cmake --build build-win64 -j $(JOBS)
	cmake -S . -B build-win32 $(WINDOWS_CONFIGURE) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
	cmake --build build-win32 -j $(JOBS)

# Under Wine (x86-64; the x86 one too with WINE32=1, where 32-bit Wine is installed): the
# end-to-end table against the Windows programs, expecting the same bytes as on Linux, and the
# zip unpacked and its demo run as a script runs it.
check-windows: build-tests package-windows
	RUVENKAL_WINDOWS_PROGRAMS="$(CURDIR)/build-win64/ruvenkal.exe $(if $(WINE32),$(CURDIR)/build-win32/ruvenkal.exe)" \
	RUVENKAL_WINDOWS_ZIP="$(WINDOWS_ZIP)" \
	  ctest --test-dir $(BUILD) --output-on-failure -L windows

# Installs bin/ruvenkal, the man pages (English and Japanese, gzipped) and the README, copyright
# and changelog under PREFIX, building only those.
install: program
	cmake --install $(BUILD) --prefix $(PREFIX)

# $(BUILD)/packages/ruvenkal_*.deb, and $(WINDOWS_ZIP) holding both Windows programs, the
# sample table and examples/demo.cmd; both reproducible (SOURCE_DATE_EPOCH).
VERSION := $(shell awk '$$1 ~ /^project/ { for (i = 1; i < NF; i++) if ($$i == "VERSION") print $$(i + 1) }' CMakeLists.txt)
WINDOWS_ZIP = $(CURDIR)/build-win64/packages/ruvenkal-$(VERSION)-windows.zip
package: package-deb package-windows

# The package's directories take the umask's mode, which CPack does not set: 755 here, whatever
# the builder's umask.
package-deb: program
	cd $(BUILD) && umask 022 && cpack

package-windows: windows
	cmake -S . -B build-win64 -DRUVENKAL_WIN32_EXE=$(CURDIR)/build-win32/ruvenkal.exe
	cmake --build build-win64 -j $(JOBS)
	rm -rf build-win64/zip-tree
	cmake --install build-win64 --prefix build-win64/zip-tree/ruvenkal-$(VERSION)-windows
	mkdir -p build-win64/packages
	python3 packaging/zip-tree build-win64/zip-tree $(WINDOWS_ZIP)

# The packages built, checked (lintian on the .deb, the zip's files, the programs' version),
# then built again from a fresh clone of the last commit elsewhere: the bytes must be the same.
check-package: package
	tests/package/check $(BUILD)/packages/ruvenkal_$(VERSION)_*.deb $(WINDOWS_ZIP)
	tests/package/reproducible $(BUILD)/packages/ruvenkal_$(VERSION)_*.deb $(WINDOWS_ZIP)

clean:
	rm -rf $(BUILD) build-*
