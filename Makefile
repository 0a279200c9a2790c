# The two commands of the README, and the steps they are made of.
#   make test   installs dependencies, builds with AddressSanitizer + UBSan, runs every test
#   make demo   the main job: record a short talk, caption it, publish it, read it back
#   make bench  the benchmarks in the optimised build (not in its `all`), then runs them
#   make fuzz   clang + libFuzzer build of the fuzz targets, then runs each for FUZZ_SECONDS
#   make tsan   ThreadSanitizer build (build/tsan) of the core tests, then the cloud tests
#   make test32 the 32-bit x86 tree (build/i386): builds, runs its tests, then compares its
#               console's publish and its fonts and annotation frames with the 64-bit tree's
SHELL := /bin/bash
ROOT := $(CURDIR)
BUILD_DIR ?= build/asan
RELEASE_DIR ?= build/release
DEMO_DIR ?= build/demo
JOBS ?= $(shell nproc)
FUZZ_DIR ?= build/fuzz
TSAN_DIR ?= build/tsan
I386_DIR ?= build/i386
# The tests the ThreadSanitizer build runs: the cloud services' threads.
TSAN_FILTER ?= Cloud*:*/Cloud*:*StatusReader*:*Handshake*
# Seconds each fuzz target runs, and how many targets run at once (one process each);
# FUZZ_TARGETS="settings_ini utf8" runs only those.
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 1
export FUZZ_TARGETS

# ccache keeps its cache outside the checkout; the base folder makes a fresh clone of the
# same tree (as CI makes) hit the objects compiled here.
export CCACHE_DIR ?= $(HOME)/.cache/tenarec-ccache
export CCACHE_BASEDIR := $(ROOT)
export CCACHE_NOHASHDIR := true
export CCACHE_MAXSIZE ?= 5G
# ccache caches a compile that uses a precompiled header (cmake/QVTargets.cmake) only when
# told to take the header's contents for all it depends on: not the macros it was made with,
# nor its age (it is made just before), nor __TIME__ (which no file uses).
export CCACHE_SLOPPINESS ?= pch_defines,time_macros,include_file_mtime,include_file_ctime
# The sanitizer runtime of GCC 12 takes a dynamic TLS block that by chance starts 16 bytes
# into a page for one with an old glibc's header and reads garbage as its bounds: the leak
# check's tracer then dies at exit ("Tracer caught signal 11"), now and then, in programs
# that load Mesa. Without that interception the leak check still scans everything else.
export ASAN_OPTIONS ?= detect_leaks=1:strict_string_checks=1:check_initialization_order=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1

CMAKE_COMMON := -G Ninja -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache

.PHONY: deps configure build test demo demo-tested bench fuzz tsan test32 i386-tree clean ccache-zero ccache-stats

# DEPS=build installs only what the build needs (CI installs the rest beside the build).
deps:
	@./scripts/install-deps.sh $(if $(filter build,$(DEPS)),--build-only)

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Asan -DQV_WERROR=ON

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) -j $(JOBS) --output-on-failure

release: deps
	cmake -S . -B $(RELEASE_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release \
	  -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=ON
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# Not part of test or CI. halt_on_error makes the first race fail the run.
tsan: deps
	cmake -S . -B $(TSAN_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Tsan -DQV_WERROR=ON
	cmake --build $(TSAN_DIR) -j $(JOBS) --target TenarecCoreTests
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  $(TSAN_DIR)/tests/TenarecCore/TenarecCoreTests --gtest_filter='$(TSAN_FILTER)'

# The 32-bit x86 tree, without sanitizers (g++-multilib and the i386 libraries; the 64-bit
# tree keeps them). After its tests, its console publishes the console tests' fixture project
# as the 64-bit console does, and both trees' build tools make the same resources (byte for
# byte, but for FreeType's anti-aliasing of the font pages: tests/i386/compare-resources.py).
I386_FLAGS := -Og -g1
# Where qemu-i386 runs the 32-bit programs (see scripts/install-deps.sh), it shows them a CPU
# without AVX: Mesa's llvmpipe compiles its shaders for the CPU it is shown, and the
# emulator's AVX is not complete enough for them. A kernel that runs them itself ignores it.
QEMU_CPU ?= Westmere
test32 i386-tree: export QEMU_CPU := $(QEMU_CPU)
# Cases left out of the 32-bit run, all failing only under the emulator: the embedded JVM
# does not start under qemu-i386, a program that cannot start is seen as started there, a
# spawned program is looked for before it has become itself, and returning from a signal
# handler the emulator leaves the main thread on another thread's thread-local storage, so a
# console sent SIGTERM loses its timers and never ends (docs/architecture.md).
I386_EXCLUDED := JavaPublisherTest.*:*MissingOpener*:SocialShareTest.ShareMail*:$\
  *QVProcessUtilRunningTest.*:*QVProcessUtilAnotherMeTest.*:ConsoleRunTest.Sigterm*
# The CTest entries test32 runs (a regular expression); the console's suite runs after them.
# Under the emulator they take about 20 minutes of two cores, so CI (`I386_SCOPE=ci`) runs
# those that touch what differs on 32-bit x86 and leaves the core, UI core, publisher, encoder
# and console suites to the full run (docs/architecture.md).
I386_SCOPE ?= all
ifeq ($(I386_SCOPE),ci)
I386_TESTS := ^(Layering|QVPublic|QVWin32|QVWGL|QVOpenGLFramework|QVWindowsMedia|QVMediaFramework|$\
  QVAudioCore|QVDirectShow|QVXMLWriter|Pixmend|HXAuto)
else
I386_TESTS := .
endif
I386_BUILT := bin/TenarecConsole source/components/tenareccore/libTenarecCore.so \
  source/components/tenarecuicore/libTenarecUICore.so \
  source/components/opengl/libQVOpenGLFramework.so \
  source/components/windowsmedia/libQVWindowsMedia.so
# The CI scope builds only what it runs and compares: the programs of the tests it selects,
# the console's tests, the files checked above and the resources compared (the UI core's,
# core's, publisher's and encoder's test programs are a large part of the tree's compile
# time). The full run builds the whole tree.
I386_CI_TARGETS := $(patsubst lib%.so,%,$(notdir $(I386_BUILT))) TenarecConsoleTests \
  TenarecFonts TenarecAnnotationFrames
# The 64-bit tree gives the console and resources to compare with, and the branding theme.
# The comparing case runs two publishes, one under the emulator: it gets the guard its CTest
# entry gives the console's runs (300 s), not the one-minute default, which a busy 2-core
# machine passed (the console was killed at 13 %).
test32:
	@$(MAKE) --no-print-directory configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target TenarecConsole TenarecThemeGen TenarecFonts \
	  TenarecAnnotationFrames
	@$(MAKE) --no-print-directory i386-tree
	ctest --test-dir $(I386_DIR) -j $(JOBS) --output-on-failure -R '$(I386_TESTS)' \
	  -E TenarecConsoleTests
	$(if $(filter ci,$(I386_SCOPE)),,ctest --test-dir $(I386_DIR) --output-on-failure \
	  -R TenarecConsoleTests)
	QV_OTHER_CONSOLE=$(ROOT)/$(BUILD_DIR)/bin/TenarecConsole QV_TEST_CASE_TIMEOUT=300 \
	  $(I386_DIR)/tests/TenarecConsole/TenarecConsoleTests \
	  --gtest_filter=ConsoleRunTest.PublishesAsTheOtherTreesConsoleDoes
	tests/i386/compare-resources.py $(BUILD_DIR)/resources/Fonts $(I386_DIR)/resources/Fonts
	tests/i386/compare-resources.py $(BUILD_DIR)/resources/Annotation $(I386_DIR)/resources/Annotation
	@echo "test32: the 32-bit tree passes and matches the 64-bit one"

# The 32-bit tree configured and built (its scope's targets), each program checked for i386.
# It touches no other tree: it needs the 64-bit theme generator built (make build or test32),
# and CI builds it beside the 64-bit tests.
i386-tree:
	@./scripts/install-deps.sh --i386
	cmake -S . -B $(I386_DIR) $(CMAKE_COMMON) -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux-gnu.cmake \
	  -DCMAKE_BUILD_TYPE=Test32 -DCMAKE_C_FLAGS_TEST32="$(I386_FLAGS)" \
	  -DCMAKE_CXX_FLAGS_TEST32="$(I386_FLAGS)" -DQV_WERROR=ON -DQV_32BIT_SUBSET=ON \
	  -DQV_TEST_EXCLUDED="$(I386_EXCLUDED)" \
	  -DQV_THEMEGEN=$(ROOT)/$(BUILD_DIR)/tools/themegen/TenarecThemeGen
	cmake --build $(I386_DIR) -j $(JOBS) $(if $(filter ci,$(I386_SCOPE)),--target $(I386_CI_TARGETS) \
	  $$(scripts/ctest-programs.sh $(I386_DIR) '$(I386_TESTS)'))
	@set -e; for f in $(I386_BUILT); do kind=$$(file -L $(I386_DIR)/$$f); echo "$$kind"; \
	  grep -q "ELF 32-bit LSB .*Intel 80386" <<< "$$kind"; done

# A talk spoken by espeak-ng, recorded through the application on the built-in devices,
# captioned and published by the console, then read back by FFmpeg's tools and python3-srt;
# everything (home and XDG folders included) under DEMO_DIR.
demo: release
	tools/demo/run-demo.sh $(RELEASE_DIR) $(DEMO_DIR)

# The same on the sanitizer build `make test` made, which then also watches the main job's
# memory (CI runs this: the release build would be 900 more processor-seconds to compile).
demo-tested:
	tools/demo/run-demo.sh $(BUILD_DIR) $(DEMO_DIR)

bench: release
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target bench/all
	@set -e; for b in $(RELEASE_DIR)/bench/*Bench; do echo "== $$b"; "$$b"; done

# Everything in the fuzz build is compiled by clang: the libraries with coverage hooks and
# the sanitizers, the targets with libFuzzer's main. Not part of test or CI.
FUZZ_FLAGS := -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all \
  -fno-omit-frame-pointer
fuzz:
	@./scripts/install-deps.sh --fuzz
	cmake -S . -B $(FUZZ_DIR) $(CMAKE_COMMON) -DCMAKE_C_COMPILER=clang-14 \
	  -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Fuzz \
	  -DCMAKE_C_FLAGS_FUZZ="$(FUZZ_FLAGS)" -DCMAKE_CXX_FLAGS_FUZZ="$(FUZZ_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS_FUZZ="-fsanitize=address,undefined -fuse-ld=lld" \
	  -DCMAKE_SHARED_LINKER_FLAGS_FUZZ="-fsanitize=address,undefined -fuse-ld=lld" \
	  -DQV_BUILD_TESTS=OFF -DQV_BUILD_FUZZ=ON -DQV_WERROR=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_all
	./scripts/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

# The compiler cache's figures, from the cache the build above really uses.
ccache-zero:
	@ccache --zero-stats >/dev/null

ccache-stats:
	@echo "ccache: $$CCACHE_DIR"
	@ccache --show-stats --verbose 2>/dev/null || ccache --show-stats

clean:
	rm -rf build
