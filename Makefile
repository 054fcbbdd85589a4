# Lienzo: the two commands a newcomer needs are `make demo` and `make test`.
SHELL := /bin/bash
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)

# Debian packages the build and the test suite need.
DEB_PACKAGES := cmake ninja-build g++ pkg-config python3 \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libjpeg62-turbo-dev libturbojpeg0-dev libpng-dev libgif-dev libwebp-dev liblcms2-dev \
  libavif-dev libdav1d-dev libheif-dev libde265-dev libjxl-dev \
  libcurl4-openssl-dev qt6-base-dev php-cli clang-format-14
# The web build and its browser tests: emscripten, the system's chromium,
# dpkg-dev to unpack the codecs' Debian sources, meson for dav1d's, npm for
# puppeteer-core.
WEB_PACKAGES := emscripten chromium dpkg-dev nodejs meson
# What the suite drives besides the build: the install test's second
# compiler, a real X server for the desktop tests and the screenshot, openssl
# for the certificates the TLS tests make.
TEST_PACKAGES := clang-14 libclang-rt-14-dev xvfb xauth x11-utils xdotool imagemagick openssl
# Extra tools for `make fuzz` and `make bench` comparisons.
FUZZ_PACKAGES  := clang-14 libclang-rt-14-dev
BENCH_PACKAGES := libjpeg-turbo-progs imagemagick libvips-tools curl time python3-pil \
  libavif-bin libheif-examples libjxl-tools

.PHONY: all deps deps-fuzz deps-bench build test check-format check-js build-release bench fuzz demo view \
  clean format format-js web web-node web-demo install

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
	$(call install_missing,$(DEB_PACKAGES) $(TEST_PACKAGES) $(WEB_PACKAGES))
	@command -v npm >/dev/null || { [ "$$(id -u)" = 0 ] && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq npm; } \
	  || { echo "npm is missing. Run as root: apt-get install -y npm"; exit 1; }

deps-fuzz:
	$(call install_missing,$(FUZZ_PACKAGES))

deps-bench:
	$(call install_missing,$(BENCH_PACKAGES))

build: deps
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)

# The suite under the sanitizers (the browser tests against the web build
# among them), then the optimised build with warnings as errors; formatting
# (C++, then the scripts) is checked first, as it is the quickest to fail.
# The last two lines say how each stage went and "N passed, N failed, N skipped".
test: deps
	@MAKE="$(MAKE)" bash tests/make_test.sh $(JOBS)

check-format: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format-14 --dry-run -Werror

# The JavaScript (the element, the page's fetch library, the browser tests and
# the tools that drive chromium) with Prettier and ESLint, pinned by the web
# tests' lock file and installed by web-node.
NODE_DIR := build/web/node
NODE_BIN := $(NODE_DIR)/node_modules/.bin
JS_FILES = $$(git ls-files '*.js' '*.cjs' '*.mjs')
check-js: web-node
	$(NODE_BIN)/prettier --check $(JS_FILES) $$(git ls-files '*.ts')
	NODE_PATH=$(NODE_DIR)/node_modules $(NODE_BIN)/eslint --max-warnings 0 $(JS_FILES)

format-js: web-node
	$(NODE_BIN)/prettier --write $(JS_FILES) $$(git ls-files '*.ts')

build-release: deps
	cmake --preset release -DLIENZO_WERROR=ON
	cmake --build --preset release -j $(JOBS)

# The <lienzo-control> element in build/web: the codecs from Debian's
# sources, the WebAssembly module, the element (a classic script, an ES module
# and the npm package lienzo-control-VERSION.tgz; the threaded module for
# cross-origin isolated pages first, in build/web/threads), an example page, and
# puppeteer-core for the browser tests (no browser download: the system's).
# Debian's emscripten finds its JavaScript tools through NODE_PATH; its system
# libraries come prebuilt in the package (a frozen cache: nothing builds there).
WEB_ENV := NODE_PATH=/usr/share/nodejs
web: deps web-node
	$(WEB_ENV) JOBS=$(JOBS) hosts/web/codecs.sh build/web
	$(WEB_ENV) cmake --preset web-threads
	$(WEB_ENV) cmake --build --preset web-threads -j $(JOBS)
	$(WEB_ENV) cmake --preset web
	$(WEB_ENV) cmake --build --preset web -j $(JOBS)
	@echo "The element and its example page: build/web/index.html (make web-demo serves them);"
	@echo "its npm package: $$(ls build/web/lienzo-control-*.tgz)"

# The npm packages the browser tests and the JavaScript checks use, exactly as
# the lock file pins them.
web-node: deps
	@mkdir -p $(NODE_DIR)
	@if ! cmp -s tests/hosts/web/package-lock.json $(NODE_DIR)/package-lock.json || \
	    [ ! -d $(NODE_DIR)/node_modules/puppeteer-core ]; then \
	  cp tests/hosts/web/package.json tests/hosts/web/package-lock.json $(NODE_DIR)/ && \
	  cd $(NODE_DIR) && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error; \
	fi

web-demo: web
	python3 hosts/demo/demo_server.py --web build/web --log build/web/received.jsonl --lifetime 3600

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

# make install PREFIX=DIR: a release build, installed into DIR (default
# /usr/local). INSTALL_BUILD names another, already configured build to
# install instead (the install test installs the tree it tests).
PREFIX        ?= /usr/local
INSTALL_BUILD ?= build/release
install: deps
	@if [ "$(INSTALL_BUILD)" = build/release ]; then \
	  cmake --preset release -DLIENZO_BUILD_BENCH=OFF; fi
	cmake --build $(INSTALL_BUILD) -j $(JOBS)
	cmake --install $(INSTALL_BUILD) --prefix $(PREFIX)

clean:
	rm -rf build

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format-14 -i
