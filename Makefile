# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026-2027 The Verdanta developers
# make run   installs what building and running lack, builds the program and its tool in Release
#            and starts Verdanta on the demo pitch
# make test  installs what the tests lack too, builds everything and runs every test
# make bench builds and runs the benchmarks
# make install installs verdanta, verdanta-tool, the menu entry and the icons under PREFIX (/usr/local)
# make deb   builds a Debian package of the same in build/, its symbols in build/debug
# make check-asan builds everything with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer
#            in build-asan and runs every test (leaks inside third-party libraries: scripts/lsan.supp)
# make fuzz  builds the fuzz targets (model and setup readers, RTSP and remote control requests) with clang and runs each for FUZZ_SECONDS (60)
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps test-deps fuzz-deps build program run test check-asan bench fuzz install deb clean

deps:
	bash scripts/install-deps.sh run
test-deps:
	bash scripts/install-deps.sh test
fuzz-deps:
	bash scripts/install-deps.sh fuzz

# A first configure without the tests' packages leaves the tests and
# benchmarks out; `make test` turns them on, and later runs keep them.
FIRST_CONFIGURE = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DVDT_TESTS=OFF -DVDT_BENCH=OFF)

program: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(FIRST_CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target verdanta verdanta-tool

build: test-deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVDT_TESTS=ON -DVDT_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)

run: program
	./$(BUILD)/app/verdanta --demo

test: build
	bash scripts/with-display.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The sanitizers' settings reach the build too: the build-time picture
# generator and the test discovery run sanitized programs. The GL driver is
# loaded from the start and so never unloaded: its leaks at exit then still
# name their library, which the suppressions list.
ASAN_BUILD ?= build-asan
SANITIZE = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
GL_DRIVER ?= $(firstword $(wildcard /usr/lib/*/dri/swrast_dri.so))
check-asan: export ASAN_OPTIONS = detect_leaks=1:verify_asan_link_order=0
check-asan: export LSAN_OPTIONS = suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0
check-asan: export UBSAN_OPTIONS = print_stacktrace=1:halt_on_error=1
check-asan: export LD_PRELOAD = $(GL_DRIVER)

check-asan: test-deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_FLAGS="$(SANITIZE)" -DCMAKE_CXX_FLAGS="$(SANITIZE)" \
		-DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" -DCMAKE_SHARED_LINKER_FLAGS="$(SANITIZE)"
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	bash scripts/with-display.sh ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

bench: build
	for b in $(BUILD)/bench/*bench; do [ -x "$$b" ] && "$$b" || exit 1; done

# make install [PREFIX=/usr/local] [DESTDIR=...]
PREFIX ?= /usr/local
install: program
	cmake --install $(BUILD) --prefix $(PREFIX)

# make deb: build/verdanta_VERSION_ARCH.deb, for `apt install ./build/verdanta_*.deb`, and the
# binaries' symbols under build/debug by build ID (gdb -iex 'set debug-file-directory build/debug')
deb: test-deps program
	cd $(BUILD) && cpack -G DEB
	for b in app/verdanta tools/verdanta-tool; do \
		id=$$(readelf -n $(BUILD)/$$b | awk '/Build ID/ {print $$3}'); \
		folder=$(BUILD)/debug/.build-id/$$(echo $$id | cut -c1-2); \
		mkdir -p $$folder && objcopy --only-keep-debug $(BUILD)/$$b $$folder/$$(echo $$id | cut -c3-).debug || exit 1; \
	done

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

fuzz: fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DVDT_FUZZ=ON -DVDT_TESTS=OFF -DVDT_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_json fuzz_gltf fuzz_obj fuzz_blob fuzz_setup fuzz_rtsp_request fuzz_remote_request
	bash tests/models/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
