#!/usr/bin/env bash
# Builds the picture codecs for WebAssembly from Debian's source packages, the
# same versions as the native build links, into <build>/codecs/prefix.
#
#   hosts/web/codecs.sh <build folder>
#
# The sources come through a private APT configuration under the build folder
# (its own sources.list of deb-src lines, state and cache), so the machine's own
# APT setup is neither read nor touched. Downloads and builds are cached: a
# second run with the same versions does nothing.
set -euo pipefail
shopt -s inherit_errexit

BUILD=$(realpath -m "${1:?usage: codecs.sh <build folder>}")
ROOT=$BUILD/codecs
APT=$ROOT/apt
SRC=$ROOT/src
PREFIX=$ROOT/prefix
# Debian's emscripten finds its JavaScript tools (acorn) there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
mkdir -p "$APT"/{lists/partial,archives/partial,sources.list.d,preferences.d} "$SRC" "$PREFIX"

suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
# The security archive first: a source it lists under the same version as the
# main archive (a security update the point release took in) is fetched from
# there, and the main archive's pool may no longer hold its files.
cat >"$APT/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $suite-security main
deb-src [signed-by=$keyring] http://deb.debian.org/debian $suite main
deb-src [signed-by=$keyring] http://deb.debian.org/debian $suite-updates main
EOF
: >"$APT/status"
APT_OPTS=(
  -o "Dir::Etc::SourceList=$APT/sources.list" -o "Dir::Etc::SourceParts=$APT/sources.list.d"
  -o "Dir::Etc::Preferences=$APT/preferences" -o "Dir::Etc::PreferencesParts=$APT/preferences.d"
  -o "Dir::State=$APT" -o "Dir::State::Lists=$APT/lists" -o "Dir::State::status=$APT/status"
  -o "Dir::Cache=$APT" -o "Dir::Cache::Archives=$APT/archives" -o "Debug::NoLocking=1"
  -o "APT::Sandbox::User=root" -q)

# binary package the native build uses -> its source package
CODECS=(zlib1g-dev:zlib libjpeg62-turbo-dev:libjpeg-turbo libpng-dev:libpng1.6
        libgif-dev:giflib libwebp-dev:libwebp liblcms2-dev:lcms2
        libde265-dev:libde265 libheif-dev:libheif
        libhwy-dev:highway libbrotli-dev:brotli libjxl-dev:jpeg-xl
        libyuv0:libyuv libdav1d-dev:dav1d libavif-dev:libavif)

updated=0
apt_update() {
  if [ $updated = 0 ]; then
    apt-get "${APT_OPTS[@]}" update >/dev/null
    updated=1
  fi
}

# Prints the unpacked source folder of one package, fetching it when needed.
fetch_source() {
  local binary=$1 source=$2 version upstream want dir
  version=$(dpkg-query -W -f='${source:Version}' "$binary" 2>/dev/null || true)
  if [ -z "$version" ]; then
    echo "codecs.sh: $binary is not installed (run make deps)" >&2
    return 1
  fi
  upstream=${version#*:}
  upstream=${upstream%-*}
  for dir in "$SRC/$source-$upstream"*/; do
    [ -f "$dir/.lienzo-version" ] && { echo "${dir%/}"; return 0; }
  done
  apt_update
  local versions want=""
  versions=$(apt-cache "${APT_OPTS[@]}" showsrc "$source" | sed -n 's/^Version: //p' | sort -Vru)
  # The native version first; when the archive has moved on, the Debian
  # revisions of the same upstream release (security fixes), newest first.
  for candidate in "$version" $(grep -F "${version%-*}-" <<<"$versions" || true); do
    grep -qxF "$candidate" <<<"$versions" || continue
    if (cd "$SRC" && apt-get "${APT_OPTS[@]}" source --download-only "$source=$candidate" \
          >/dev/null 2>"$ROOT/apt-$source.log"); then
      want=$candidate
      break
    fi
  done
  if [ -z "$want" ]; then
    echo "codecs.sh: no source of $source $upstream could be fetched (see $ROOT/apt-$source.log)" >&2
    return 1
  fi
  [ "$want" = "$version" ] || echo "codecs.sh: $source $version is no longer in the archive; using $want" >&2
  local dsc=$SRC/${source}_${want#*:}.dsc
  dir=$SRC/$source-$upstream
  rm -rf "$dir"
  dpkg-source -q --no-check -x "$dsc" "$dir" >/dev/null
  echo "$want" >"$dir/.lienzo-version"
  echo "$dir"
}

# A stamp holds the version and this script's recipe revision: a change of
# either builds that codec again.
RECIPE=4
# A codec whose own recipe changed since RECIPE was last raised carries a
# revision of its own here, so that it alone is built again (the map empties
# when RECIPE is raised).
declare -A REVISION=([jpeg-xl]=1)
stamp_text() { echo "$2 r$RECIPE${REVISION[$1]:+.${REVISION[$1]}}"; }
stamp_ok() { [ -f "$PREFIX/.$1.stamp" ] && [ "$(cat "$PREFIX/.$1.stamp")" = "$(stamp_text "$1" "$2")" ]; }
stamp() { stamp_text "$1" "$2" >"$PREFIX/.$1.stamp"; }

# WebAssembly SIMD (every current browser has it): the codecs' C paths are
# vectorised by the compiler; their hand-written SIMD is for other machines.
# Atomics and bulk memory: built once, the codecs link into both modules, the
# plain one and the threaded one (whose shared memory needs every object to
# have them); a module without threads runs them on its own memory as it is.
EMFLAGS="-O2 -msimd128 -matomics -mbulk-memory"
cmake_configure() {
  local name=$1 dir=$2
  shift 2
  rm -rf "$ROOT/build-$name"
  # pkg-config sees the codecs built here and none of the machine's own.
  PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig" PKG_CONFIG_PATH="" \
  CFLAGS="$EMFLAGS" CXXFLAGS="$EMFLAGS" emcmake cmake -S "$dir" -B "$ROOT/build-$name" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX" "$@" >"$ROOT/$name.log"
}
cmake_build() {
  cmake_configure "$@"
  cmake --build "$ROOT/build-$1" -j "$JOBS" >>"$ROOT/$1.log"
  cmake --install "$ROOT/build-$1" >>"$ROOT/$1.log"
}

for entry in "${CODECS[@]}"; do
  binary=${entry%%:*}
  source=${entry#*:}
  dir=$(fetch_source "$binary" "$source")
  version=$(cat "$dir/.lienzo-version")
  if stamp_ok "$source" "$version"; then continue; fi
  echo "codecs: building $source $version for WebAssembly"
  started=$SECONDS
  case $source in
    zlib)
      # Debian's zlib source leaves out the files its CMake build lists for
      # Windows; the library is a fixed set of C files.
      rm -rf "$ROOT/build-zlib" && mkdir -p "$ROOT/build-zlib" "$PREFIX/lib" "$PREFIX/include"
      # As zlib's configure does for a system with unistd.h and stdarg.h.
      sed -e 's/^#ifdef HAVE_UNISTD_H .*/#if 1/' -e 's/^#ifdef HAVE_STDARG_H .*/#if 1/' \
        "$dir/zconf.h.in" >"$dir/zconf.h"
      for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
               inflate inftrees trees uncompr zutil; do
        emcc $EMFLAGS -I"$dir" -c "$dir/$f.c" -o "$ROOT/build-zlib/$f.o"
      done
      rm -f "$PREFIX/lib/libz.a"
      emar rcs "$PREFIX/lib/libz.a" "$ROOT"/build-zlib/*.o
      cp "$dir/zlib.h" "$dir/zconf.h" "$PREFIX/include/" ;;
    libjpeg-turbo)
      cmake_build jpeg "$dir" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=0 \
        -DWITH_TURBOJPEG=ON -DSIZE_T=4 -DWITH_JPEG8=OFF ;;
    libpng1.6)
      cmake_build png "$dir" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$PREFIX" -DZLIB_LIBRARY="$PREFIX/lib/libz.a" \
        -DZLIB_INCLUDE_DIR="$PREFIX/include" ;;
    giflib)
      # giflib builds with a plain Makefile; its library is five C files.
      rm -rf "$ROOT/build-gif" && mkdir -p "$ROOT/build-gif"
      for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
        [ -f "$dir/$f.c" ] && emcc $EMFLAGS -c "$dir/$f.c" -o "$ROOT/build-gif/$f.o"
      done
      mkdir -p "$PREFIX/lib" "$PREFIX/include"
      rm -f "$PREFIX/lib/libgif.a"
      emar rcs "$PREFIX/lib/libgif.a" "$ROOT"/build-gif/*.o
      cp "$dir/gif_lib.h" "$PREFIX/include/" ;;
    libwebp)
      cmake_build webp "$dir" -DBUILD_SHARED_LIBS=OFF -DWEBP_BUILD_ANIM_UTILS=OFF \
        -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF \
        -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
        -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_ENABLE_SIMD=OFF ;;
    lcms2)
      # Little CMS is a fixed set of C files in src/; no threads in the page.
      rm -rf "$ROOT/build-lcms2" && mkdir -p "$ROOT/build-lcms2" "$PREFIX/lib" "$PREFIX/include"
      for f in "$dir"/src/cms*.c; do
        emcc $EMFLAGS -DCMS_NO_PTHREADS=1 -I"$dir/include" -c "$f" \
          -o "$ROOT/build-lcms2/$(basename "$f" .c).o"
      done
      rm -f "$PREFIX/lib/liblcms2.a"
      emar rcs "$PREFIX/lib/liblcms2.a" "$ROOT"/build-lcms2/*.o
      cp "$dir/include/lcms2.h" "$dir/include/lcms2_plugin.h" "$PREFIX/include/"
      # The build finds it through pkg-config, as natively.
      mkdir -p "$PREFIX/lib/pkgconfig"
      printf '%s\n' "prefix=$PREFIX" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' \
        'Name: lcms2' 'Description: Little CMS' "Version: ${version%%-*}" \
        'Cflags: -I${includedir}' 'Libs: -L${libdir} -llcms2' >"$PREFIX/lib/pkgconfig/lcms2.pc" ;;
    # HEIC, AVIF and JPEG XL are linked only into their own modules, which the
    # page fetches when it first shows such a picture, never into lienzo.wasm.
    libde265)
      # The decoder library alone: no tools, no SDL; its SSE code is for other
      # machines.
      cmake_build de265 "$dir" -DBUILD_SHARED_LIBS=OFF -DENABLE_SDL=OFF -DENABLE_DECODER=OFF \
        -DENABLE_ENCODER=OFF -DDISABLE_SSE=ON ;;
    libheif)
      # Its emscripten build turns off the HEVC deblocking and SAO filters
      # for speed, which would show other pixels than the native build: they
      # stay on. libde265's worker threads stay off (the page has none).
      plugin=$dir/libheif/plugins/heif_decoder_libde265.cc
      sed -i -e '/DE265_DECODER_PARAM_DISABLE_DEBLOCKING, 1);/d' \
        -e '/DE265_DECODER_PARAM_DISABLE_SAO, 1);/d' "$plugin"
      if grep -q 'DISABLE_DEBLOCKING, 1\|DISABLE_SAO, 1' "$plugin"; then
        echo "codecs.sh: libheif's HEVC filters are still turned off in $plugin" >&2
        exit 1
      fi
      # Nor its own JavaScript interface (embind), which the module would
      # have to carry and never calls.
      sed -i 's|^#include "heif_emscripten.h"$||' "$dir/libheif/heif.cc"
      if grep -q '^#include "heif_emscripten.h"' "$dir/libheif/heif.cc"; then
        echo "codecs.sh: libheif's JavaScript interface is still in $dir/libheif/heif.cc" >&2
        exit 1
      fi
      # HEVC through libde265 built in, as Debian configures it, with none of
      # the encoders, plug-in loading, examples or the gdk-pixbuf loader, and
      # without zlib: it inflates only compressed XMP, which the decoder never
      # reads (it reads Exif).
      cmake_build heif "$dir" -DBUILD_SHARED_LIBS=OFF -DENABLE_PLUGIN_LOADING=OFF \
        -DWITH_LIBDE265=ON -DWITH_LIBDE265_PLUGIN=OFF -DWITH_X265=OFF -DWITH_DAV1D=OFF \
        -DWITH_AOM_DECODER=OFF -DWITH_AOM_ENCODER=OFF -DWITH_SvtEnc=OFF -DWITH_RAV1E=OFF \
        -DWITH_EXAMPLES=OFF -DWITH_DEFLATE_HEADER_COMPRESSION=OFF \
        -DENABLE_MULTITHREADING_SUPPORT=OFF -DENABLE_PARALLEL_TILE_DECODING=OFF ;;
    highway)
      # libjxl's vector library, for the WebAssembly SIMD target that
      # -msimd128 selects. Without shared memory: its emscripten branch would
      # compile with atomics, which only a threaded module can link.
      cmake_build hwy "$dir" -DBUILD_SHARED_LIBS=OFF -DHWY_FORCE_STATIC_LIBS=ON \
        -DHWY_EMSCRIPTEN=OFF -DBUILD_TESTING=OFF -DHWY_ENABLE_TESTS=OFF \
        -DHWY_ENABLE_EXAMPLES=OFF -DHWY_ENABLE_CONTRIB=OFF -DHWY_ENABLE_INSTALL=ON ;;
    brotli)
      # libjxl's decoder needs brotli's decoder and common parts, fixed sets
      # of C files (its CMake build installs nothing for emscripten).
      rm -rf "$ROOT/build-brotli" && mkdir -p "$ROOT/build-brotli" "$PREFIX/lib" "$PREFIX/include"
      for part in common dec; do
        mkdir -p "$ROOT/build-brotli/$part"
        for f in "$dir/c/$part"/*.c; do
          emcc $EMFLAGS -I"$dir/c/include" -c "$f" -o "$ROOT/build-brotli/$part/$(basename "$f" .c).o"
        done
        rm -f "$PREFIX/lib/libbrotli$part.a"
        emar rcs "$PREFIX/lib/libbrotli$part.a" "$ROOT/build-brotli/$part"/*.o
      done
      rm -rf "$PREFIX/include/brotli" && cp -r "$dir/c/include/brotli" "$PREFIX/include/" ;;
    jpeg-xl)
      # The decoder library and the runner the native decoder sets (with one
      # core it runs everything on the calling thread, and the page has one),
      # against the highway, brotli and lcms2 built here, as Debian builds it;
      # no encoder, tools, tests, benchmarks, documents or plug-ins. Nor the
      # rebuilding of a JPEG from a JPEG XL made of one, which the decoder
      # never asks for (its pixels decode the same; 20 KiB less to fetch).
      # The decoder links no brotli encoder, but libjxl's find module wants
      # one: the decoder's library answers for it.
      # It takes every emscripten build for one with threads and its own
      # libpng unless told otherwise.
      jxl_options=(-DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DJPEGXL_EMSCRIPTEN=OFF
        -DJPEGXL_ENABLE_FUZZERS=OFF -DJPEGXL_ENABLE_DEVTOOLS=OFF -DJPEGXL_ENABLE_TOOLS=OFF
        -DJPEGXL_ENABLE_DOXYGEN=OFF -DJPEGXL_ENABLE_MANPAGES=OFF -DJPEGXL_ENABLE_BENCHMARK=OFF
        -DJPEGXL_ENABLE_EXAMPLES=OFF -DJPEGXL_ENABLE_JNI=OFF -DJPEGXL_ENABLE_SJPEG=OFF
        -DJPEGXL_ENABLE_OPENEXR=OFF -DJPEGXL_ENABLE_SKCMS=OFF -DJPEGXL_BUNDLE_SKCMS=OFF
        -DJPEGXL_ENABLE_TCMALLOC=OFF -DJPEGXL_ENABLE_PLUGINS=OFF -DJPEGXL_ENABLE_VIEWERS=OFF
        -DJPEGXL_BUNDLE_LIBPNG=OFF -DJPEGXL_FORCE_SYSTEM_BROTLI=ON -DJPEGXL_FORCE_SYSTEM_HWY=ON
        -DJPEGXL_FORCE_SYSTEM_LCMS2=ON -DBROTLIENC_LIBRARY="$PREFIX/lib/libbrotlidec.a"
        -DJPEGXL_ENABLE_TRANSCODE_JPEG=OFF)
      cmake_configure jxl "$dir" "${jxl_options[@]}"
      cmake --build "$ROOT/build-jxl" -j "$JOBS" --target jxl_dec-static jxl_threads-static \
        >>"$ROOT/jxl.log"
      # Its install rules want the full library and the tools: the two
      # libraries and the API's headers by hand, with pkg-config files naming
      # them as the native ones do.
      mkdir -p "$PREFIX/include/jxl" "$PREFIX/lib/pkgconfig"
      cp "$dir"/lib/include/jxl/*.h "$ROOT"/build-jxl/lib/include/jxl/*.h "$PREFIX/include/jxl/"
      cp "$ROOT/build-jxl/lib/libjxl_dec.a" "$ROOT/build-jxl/lib/libjxl_threads.a" "$PREFIX/lib/"
      printf '%s\n' "prefix=$PREFIX" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' \
        'Name: libjxl' 'Description: JPEG XL decoder' "Version: ${version%%-*}" \
        'Requires: libhwy lcms2' 'Cflags: -I${includedir} -DJXL_STATIC_DEFINE' \
        'Libs: -L${libdir} -ljxl_dec -lbrotlidec -lbrotlicommon' >"$PREFIX/lib/pkgconfig/libjxl.pc"
      printf '%s\n' "prefix=$PREFIX" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' \
        'Name: libjxl_threads' 'Description: JPEG XL runners' "Version: ${version%%-*}" \
        'Cflags: -I${includedir} -DJXL_THREADS_STATIC_DEFINE' \
        'Libs: -L${libdir} -ljxl_threads' >"$PREFIX/lib/pkgconfig/libjxl_threads.pc" ;;
    libyuv)
      # libavif converts 8-bit pictures to RGB with it natively: the page's
      # pixels are the same only with the same conversion. The library
      # alone, its C++ paths.
      # Its CMake file makes a second, shared library of the same name, which
      # emscripten would make static too; the library is the C++ files in
      # source/ (their SIMD paths are for other machines).
      rm -rf "$ROOT/build-yuv" && mkdir -p "$ROOT/build-yuv" "$PREFIX/lib" "$PREFIX/include"
      # (as many at once as the build's jobs: it is some forty files)
      printf '%s\0' "$dir"/source/*.cc | xargs -0 -P "$JOBS" -I{} sh -c \
        'em++ $1 -I"$2/include" -c "$3" -o "$4/$(basename "$3" .cc).o"' _ "$EMFLAGS" "$dir" {} \
        "$ROOT/build-yuv"
      rm -f "$PREFIX/lib/libyuv.a"
      emar rcs "$PREFIX/lib/libyuv.a" "$ROOT"/build-yuv/*.o
      cp -r "$dir/include/libyuv.h" "$dir/include/libyuv" "$PREFIX/include/" ;;
    dav1d)
      # The AVIF module's AV1 decoder: the library alone (no tools, tests or
      # examples), its C paths only, 8 and 10/12 bits.
      rm -rf "$ROOT/build-dav1d"
      # Meson's threads for emscripten are shared memory (-pthread), which a
      # module without threads cannot link; the page decodes on one thread,
      # and emscripten's C library has the pthread calls dav1d makes then.
      sed -i "s/thread_dependency = dependency('threads')/thread_dependency = declare_dependency()/" "$dir/meson.build"
      printf '%s\n' "[binaries]" "c = 'emcc'" "cpp = 'em++'" "ar = 'emar'" "ranlib = 'emranlib'" \
        "[built-in options]" "c_args = [$(printf "'%s', " $EMFLAGS)]" \
        "[host_machine]" "system = 'emscripten'" "cpu_family = 'wasm32'" "cpu = 'wasm32'" \
        "endian = 'little'" >"$ROOT/dav1d-cross.txt"
      meson setup "$ROOT/build-dav1d" "$dir" --cross-file "$ROOT/dav1d-cross.txt" \
        --prefix "$PREFIX" --libdir lib --buildtype release -Ddefault_library=static \
        -Denable_asm=false -Denable_tools=false -Denable_examples=false -Denable_tests=false \
        -Dbitdepths=8,16 -Dlogging=false >"$ROOT/dav1d.log"
      ninja -C "$ROOT/build-dav1d" -j "$JOBS" >>"$ROOT/dav1d.log"
      ninja -C "$ROOT/build-dav1d" install >>"$ROOT/dav1d.log" ;;
    libavif)
      # libavif with dav1d and libyuv alone: no encoder, no apps or tests.
      cmake_build avif "$dir" -DBUILD_SHARED_LIBS=OFF -DAVIF_CODEC_DAV1D=ON \
        -DAVIF_CODEC_AOM=OFF -DAVIF_CODEC_RAV1E=OFF -DAVIF_CODEC_SVT=OFF -DAVIF_CODEC_LIBGAV1=OFF \
        -DAVIF_BUILD_APPS=OFF -DAVIF_BUILD_TESTS=OFF -DAVIF_BUILD_EXAMPLES=OFF \
        -DAVIF_ENABLE_WERROR=OFF -DLIBYUV_INCLUDE_DIR="$PREFIX/include" \
        -DLIBYUV_LIBRARY="$PREFIX/lib/libyuv.a" \
        -DDAV1D_INCLUDE_DIR="$PREFIX/include" -DDAV1D_LIBRARY="$PREFIX/lib/libdav1d.a" ;;
  esac
  stamp "$source" "$version"
  echo "codecs: $source built in $((SECONDS - started)) s"
done
# The cache may have been copied from another build folder (it saves the
# download and the build): each pkg-config file finds its prefix from where it
# lies, so nothing here points into the folder it came from.
for pc in "$PREFIX"/lib/pkgconfig/*.pc; do
  old=$(sed -n 's/^prefix=//p' "$pc")
  case $old in /*) sed -i "s|$old|\${pcfiledir}/../..|g" "$pc" ;; esac
done
echo "codecs: ready in $PREFIX"
