# Lienzo: the two commands a newcomer needs are `make demo` and `make test`.
SHELL := /bin/bash
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)

# Debian packages the build and the test suite need.
DEB_PACKAGES := cmake ninja-build g++ pkg-config python3 \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libjpeg62-turbo-dev libturbojpeg0-dev libpng-dev libgif-dev libwebp-dev \
  libcurl4-openssl-dev qt6-base-dev php-cli clang-format-14
# Extra tools for `make fuzz` and `make bench` comparisons.
FUZZ_PACKAGES  := clang-14 libclang-rt-14-dev
BENCH_PACKAGES := libjpeg-turbo-progs imagemagick libvips-tools curl

.PHONY: all deps deps-fuzz deps-bench build test check-format build-release bench fuzz demo view \
  clean format

all: build

define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -z "$$missing" ]; then exit 0; fi; \
	if [ "$$(id -u)" != 0 ]; then \
	  echo "Missing Debian packages. Run as root:"; \
	  echo "  apt-get update && apt-get install -y$$missing"; exit 1; \
	fi; \
	echo "Installing:$$missing"; \
	apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq$$missing
endef

deps:
	$(call install_missing,$(DEB_PACKAGES))

deps-fuzz:
	$(call install_missing,$(FUZZ_PACKAGES))

deps-bench:
	$(call install_missing,$(BENCH_PACKAGES))

build: deps
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)

# The suite under the sanitizers, then the optimised build with warnings as
# errors; formatting is checked first, as it is the quickest to fail.
test: check-format build
	ctest --preset debug -j $(JOBS)
	$(MAKE) build-release

check-format: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format-14 --dry-run -Werror

build-release: deps
	cmake --preset release -DLIENZO_WERROR=ON
	cmake --build --preset release -j $(JOBS)

bench: deps deps-bench
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	bench/run-all.sh build/release

FUZZ_SECONDS ?= 60
fuzz: deps deps-fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	fuzz/run-all.sh build/fuzz $(FUZZ_SECONDS)

demo: deps
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS) --target lienzo_cli
	hosts/demo/run_demo.sh build/debug

view: deps
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS) --target lienzo_view
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then echo "make view needs a display (try: xvfb-run make view)"; exit 1; fi
	LSAN_OPTIONS=suppressions=$(CURDIR)/hosts/desktop/lsan-system.supp:print_suppressions=0 \
	  build/debug/hosts/desktop/lienzo-view hosts/demo/sample.jpg

clean:
	rm -rf build

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format-14 -i
