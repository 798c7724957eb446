# make run    set everything up (packages, whisper.cpp, build) and start Parlune
# make test   the same set-up, then every test
# make build  the set-up and the build only
# make sanitize   the threaded and media tests under ASan+UBSan and TSan

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all run test build deps whisper configure sanitize asan tsan clean

all: build

deps:
	@scripts/install-packages.sh

whisper: deps
	@scripts/fetch-whisper.sh

$(BUILD_DIR)/build.ninja: | whisper
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null

configure: whisper $(BUILD_DIR)/build.ninja

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD_DIR)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# Sanitizer builds live in their own folders; only the tests that touch
# threads and media run there (label "threads" or "media").
asan: whisper
	@$(MAKE) --no-print-directory build BUILD_DIR=build-asan CMAKE_ARGS="-DPARLUNE_SANITIZE=address -DPARLUNE_BUILD_APP=OFF -DCMAKE_BUILD_TYPE=Debug"
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -L 'threads|media'

tsan: whisper
	@$(MAKE) --no-print-directory build BUILD_DIR=build-tsan CMAKE_ARGS="-DPARLUNE_SANITIZE=thread -DPARLUNE_BUILD_APP=OFF -DCMAKE_BUILD_TYPE=Debug"
	@cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j $(JOBS) -L threads

sanitize: asan tsan

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan
