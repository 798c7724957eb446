# make run    set everything up (packages, whisper.cpp, build) and start Parlune
# make test   the same set-up, then every test
# make build  the set-up and the build only
# make sanitize   the threaded and media tests under ASan+UBSan and TSan
# make fuzz   the libFuzzer targets (clang, ASan+UBSan), each for FUZZ_SECONDS
# make lint   clang-format (check only), clang-tidy and qmllint
# make package-check   the .deb: built, judged by lintian, installed and run in a fresh Debian 12 root

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# One test more than cores: the excerpt player's tests mostly wait for real
# time to pass, and a third slot fills that wait (2 cores: 85 s instead of 98).
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 1 )))
CMAKE_ARGS ?=
# A compiler cache, where the machine has one, makes rebuilds of other trees cheap.
CCACHE := $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: all run test build deps whisper configure package-check sanitize asan tsan fuzz lint format format-check tidy qmllint clean

all: build

deps:
	@scripts/install-packages.sh

whisper: deps
	@scripts/fetch-whisper.sh

$(BUILD_DIR)/build.ninja: | whisper
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CCACHE) $(CMAKE_ARGS) >/dev/null

configure: whisper $(BUILD_DIR)/build.ninja

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD_DIR)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(TEST_JOBS) $(CTEST_ARGS)

# The Debian package of the main tree, installed with apt into a root that
# debootstrap makes from Debian's registry (needs root; see the script).
package-check: build
	@scripts/check-package.sh $(BUILD_DIR)

# The sanitizer and fuzz trees judge our code, not ggml's: they build one CPU
# back end (for AVX2 processors) and no Vulkan back end. Every CPU variant and
# the Vulkan shaders cost the full build about seven minutes on two cores
# (DEVELOPERS.md, "Build"); three trees more of that would not fit CI.
ENGINE_FOR_CHECKS = -DPARLUNE_GGML_CPU=single -DPARLUNE_VULKAN=OFF

# Sanitizer builds live in their own folders. ASan+UBSan runs the tests that
# touch threads, media or the network (labels "threads", "media", "network";
# the bad-input corpora among them); TSan runs the thread tests, where the
# races would be: a corpus run takes minutes there, and downloads run on their
# owner's thread (only Qt's own HTTP thread is behind them).
asan: whisper
	@$(MAKE) --no-print-directory configure BUILD_DIR=build-asan CMAKE_ARGS="-DPARLUNE_SANITIZE=address -DPARLUNE_BUILD_APP=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo $(ENGINE_FOR_CHECKS)"
	@cmake --build build-asan -j $(JOBS) --target parlune-sanitizer-tests
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ctest --output-on-failure -j $(JOBS) -L 'threads|media|network'

tsan: whisper
	@$(MAKE) --no-print-directory configure BUILD_DIR=build-tsan CMAKE_ARGS="-DPARLUNE_SANITIZE=thread -DPARLUNE_BUILD_APP=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo $(ENGINE_FOR_CHECKS)"
	@cmake --build build-tsan -j $(JOBS) --target parlune-sanitizer-tests
	@cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1 suppressions=$(CURDIR)/tests/tsan.supp" ctest --output-on-failure -j $(JOBS) -L threads

sanitize: asan tsan

# The fuzzers need clang and its sanitizer runtimes; their tree is separate.
FUZZ_SECONDS ?= 60
fuzz: whisper
	@test -f build-fuzz/build.ninja || cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPARLUNE_FUZZ=ON -DPARLUNE_SANITIZE=address \
		-DPARLUNE_BUILD_APP=OFF -DPARLUNE_BUILD_TESTS=OFF $(ENGINE_FOR_CHECKS) >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target parlune-fuzzers
	@fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# The project's own C++ files; whisper.cpp's are not ours to format.
CXX_FILES = $(shell git ls-files '*.cpp' '*.h' | grep -v '^third_party/')
format:
	@clang-format -i $(CXX_FILES)
format-check:
	@clang-format --dry-run -Werror $(CXX_FILES)
tidy: configure
	@scripts/clang-tidy.sh $(BUILD_DIR)
qmllint: build
	@/usr/lib/qt6/bin/qmllint -I $(BUILD_DIR)/qml src/ui/qml/*.qml src/ui/qml/theme/*.qml
lint: format-check tidy qmllint

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan build-fuzz
