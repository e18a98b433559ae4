# make run   installs what is missing, builds in Release and starts Verdanta on the demo pitch
# make test  installs what is missing, builds and runs every test
# make bench builds and runs the benchmarks
# make install installs verdanta, verdanta-tool, the menu entry and the icons under PREFIX (/usr/local)
# make deb   builds a Debian package of the same in build/
# make fuzz  builds the fuzz targets (model and setup readers, RTSP requests) with clang and runs each for FUZZ_SECONDS (60)
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test bench fuzz install deb clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/app/verdanta --demo

test: build
	bash scripts/with-display.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	for b in $(BUILD)/bench/*bench; do [ -x "$$b" ] && "$$b" || exit 1; done

# make install [PREFIX=/usr/local] [DESTDIR=...]
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# make deb: build/verdanta_VERSION_ARCH.deb, for `apt install ./build/verdanta_*.deb`
deb: build
	cd $(BUILD) && cpack -G DEB

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DVDT_FUZZ=ON -DVDT_TESTS=OFF -DVDT_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_json fuzz_gltf fuzz_obj fuzz_blob fuzz_setup fuzz_rtsp_request
	bash tests/models/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
