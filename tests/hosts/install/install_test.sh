#!/usr/bin/env bash
# install_test.sh BUILD_DIR OUTSIDE_SOURCE PICTURE
#
# Installs BUILD_DIR (already built) into a temporary prefix, checks what
# landed there, then builds OUTSIDE_SOURCE against that prefix through
# find_package(Lienzo) and through pkg-config and runs both programs on
# PICTURE. Needs no network; removes everything it made.
#
# Environment (set by CTest): CMAKE_COMMAND, CMAKE_GENERATOR, CXX, PKG_CONFIG,
# LIENZO_LINK_FLAGS (the sanitizer link options of a sanitized build, else
# empty) and LIENZO_WIDGET (ON when the Qt widget was built).
set -euo pipefail

build=$1
outside=$2
picture=$3
cmake=${CMAKE_COMMAND:-cmake}
cxx=${CXX:-c++}
pkg_config=${PKG_CONFIG:-pkg-config}
link_flags=${LIENZO_LINK_FLAGS:-}
widget=${LIENZO_WIDGET:-OFF}

work=$(mktemp -d "${TMPDIR:-/tmp}/lienzo-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
mkdir -m 700 "$work/run"

fail() {
  echo "install test: $*" >&2
  exit 1
}

# expect_output FILE: what the outside programs must print for PICTURE.
# A 320x240 control showing the photograph turns to 240x320 and shows many
# colours; an unshown picture would leave a few flat ones.
expect_output() {
  local out=$1
  grep -qxF "getFile: $picture" "$out" || fail "wrong getFile in $(cat "$out")"
  local colours
  colours=$(sed -n 's/^shown: 240x320, \([0-9]*\) colours$/\1/p' "$out")
  [[ -n $colours ]] || fail "wrong size in $(cat "$out")"
  ((colours > 100)) || fail "only $colours colours shown: the picture is missing"
}

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }

# What a user of the package finds. The library directory follows the
# build's GNUInstallDirs choice (lib, or lib/<multiarch> for /usr).
libso=$(find "$prefix" -name liblienzo.so -type f | head -n1)
[[ -n $libso ]] || fail "liblienzo.so is not installed"
libdir=$(dirname "$libso")
for f in bin/lienzo include/lienzo/lienzo.h include/lienzo/site.h \
  include/lienzo/message_loop.h share/man/man1/lienzo.1; do
  [[ -f $prefix/$f ]] || fail "$f is not installed"
done
for f in pkgconfig/lienzo.pc cmake/Lienzo/LienzoConfig.cmake cmake/Lienzo/LienzoConfigVersion.cmake; do
  [[ -f $libdir/$f ]] || fail "$f is not installed beside liblienzo.so"
done
if [[ $widget == ON ]]; then
  for f in bin/lienzo-view include/lienzo/lienzo_widget.h share/man/man1/lienzo-view.1; do
    [[ -f $prefix/$f ]] || fail "$f is not installed"
  done
  [[ -f $libdir/liblienzo-widget.a ]] || fail "liblienzo-widget.a is not installed"
fi
# The package hands users include directories and libraries, not this
# project's warning and sanitizer options.
if cat "$libdir/cmake/Lienzo/LienzoConfig.cmake" "$libdir/pkgconfig/lienzo.pc" |
  grep -v '^[[:space:]]*#' | grep -qE -- '-W|-fsanitize|lienzo_options'; then
  fail "the installed package carries the project's compile options"
fi
# Every installed header resolves its includes inside the installed tree,
# with the plain include directory alone.
find "$prefix/include" -name '*.h' ! -name lienzo_widget.h | sort |
  sed "s|^$prefix/include/\(.*\)|#include <\1>|" >"$work/all_headers.cpp"
"$cxx" -std=c++20 -fsyntax-only -I"$prefix/include" "$work/all_headers.cpp" ||
  fail "the installed headers do not compile against the installed tree alone"

# The installed programs find the installed library through their RPATH.
env -u LD_LIBRARY_PATH "$prefix/bin/lienzo" --version >"$work/version.txt" ||
  fail "the installed lienzo does not run"
grep -q '^lienzo ' "$work/version.txt" || fail "unexpected version line: $(cat "$work/version.txt")"
loaded=$(ldd "$prefix/bin/lienzo" | awk '$1 == "liblienzo.so" {print $3}')
[[ -n $loaded && $(realpath "$loaded") == $(realpath "$libso") ]] ||
  fail "the installed lienzo loads '${loaded}', not the installed liblienzo.so"

# find_package(Lienzo)
cmake_args=(-S "$outside" -B "$work/outside" -DCMAKE_PREFIX_PATH="$prefix"
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Debug -DWITH_WIDGET="$widget")
[[ -n $link_flags ]] && cmake_args+=(-DCMAKE_EXE_LINKER_FLAGS="$link_flags")
"$cmake" "${cmake_args[@]}" >"$work/outside.log" 2>&1 ||
  { cat "$work/outside.log" >&2; fail "configuring the outside program failed"; }
"$cmake" --build "$work/outside" >>"$work/outside.log" 2>&1 ||
  { cat "$work/outside.log" >&2; fail "building the outside program failed"; }
env -u LD_LIBRARY_PATH "$work/outside/lienzo-outside" "$picture" >"$work/cmake-run.txt" ||
  { cat "$work/cmake-run.txt" >&2; fail "the outside program failed"; }
expect_output "$work/cmake-run.txt"

if [[ $widget == ON ]]; then
  # Qt keeps caches alive until exit; their leaks are not the widget's.
  env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
    XDG_RUNTIME_DIR="$work/run" "$work/outside/lienzo-outside-widget" "$picture" \
    >"$work/widget-run.txt" || { cat "$work/widget-run.txt" >&2; fail "the widget program failed"; }
  grep -qxF "getFile: $picture" "$work/widget-run.txt" ||
    fail "wrong widget output: $(cat "$work/widget-run.txt")"
  grep -qx 'widget: 240x320' "$work/widget-run.txt" ||
    fail "the widget did not take the turned size: $(cat "$work/widget-run.txt")"
fi

# pkg-config
command -v "$pkg_config" >/dev/null || fail "pkg-config is not installed"
export PKG_CONFIG_PATH=$libdir/pkgconfig
read -r -a pc_flags <<<"$("$pkg_config" --cflags --libs lienzo)"
pc_libdir=$("$pkg_config" --variable=libdir lienzo)
[[ $(realpath "$pc_libdir") == $(realpath "$libdir") ]] ||
  fail "lienzo.pc names $pc_libdir, not the installed $libdir"
read -r -a extra <<<"$link_flags"
"$cxx" -std=c++20 "$outside/main.cpp" -o "$work/pc-outside" "${pc_flags[@]}" ${extra[@]+"${extra[@]}"} \
  -Wl,-rpath,"$pc_libdir" || fail "building with pkg-config's flags failed"
env -u LD_LIBRARY_PATH "$work/pc-outside" "$picture" >"$work/pc-run.txt" ||
  { cat "$work/pc-run.txt" >&2; fail "the pkg-config program failed"; }
expect_output "$work/pc-run.txt"

echo "install test: installed, and built from outside with CMake and pkg-config"
