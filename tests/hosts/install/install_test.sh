#!/usr/bin/env bash
# install_test.sh SOURCE_DIR BUILD_DIR OUTSIDE_SOURCE PICTURE
#
# Installs BUILD_DIR (already built) into a temporary prefix with the install
# command README.md gives (make install PREFIX=..., told to install this build
# instead of a release build of its own), checks what landed there, then
# builds OUTSIDE_SOURCE against that prefix with each compiler of COMPILERS,
# through find_package(Lienzo) and through pkg-config, at -Wall -Wextra
# -Werror, and runs the programs on PICTURE. Needs no network; removes
# everything it made.
#
# Environment (set by CTest): CMAKE_COMMAND, PKG_CONFIG, COMPILERS (e.g.
# "g++ clang++-14"), BUILD_COMPILER_ID (CMake's name of BUILD_DIR's compiler,
# GNU or Clang), LIENZO_LINK_FLAGS
# (the sanitizer link options of a sanitized build, else empty) and
# LIENZO_WIDGET (ON when the Qt widget was built).
set -euo pipefail

source_dir=$1
build=$2
outside=$3
picture=$4
cmake=${CMAKE_COMMAND:-cmake}
pkg_config=${PKG_CONFIG:-pkg-config}
compilers=${COMPILERS:-"g++ clang++-14"}
build_id=${BUILD_COMPILER_ID:-GNU}
link_flags=${LIENZO_LINK_FLAGS:-}
widget=${LIENZO_WIDGET:-OFF}
here=$(cd "$(dirname "$0")" && pwd)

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

# "Try it" tells a newcomer where the programs are: the install command, and
# the release build's programs by a path that is where this build puts them.
try_it=$(sed -n '/^## Try it/,/^## /p' "$source_dir/README.md")
grep -q '^make install PREFIX=' <<<"$try_it" || fail "README.md's Try it gives no make install command"
for program in hosts/cli/lienzo hosts/desktop/lienzo-view; do
  [[ $program == hosts/desktop/* && $widget != ON ]] && continue
  grep -qF "build/release/$program" <<<"$try_it" ||
    fail "README.md's Try it does not say where $(basename "$program") is built"
  [[ -x $build/$program ]] || fail "README.md names build/release/$program, but the build has none"
done

# The README's own install command, with this test's prefix and build.
command=$(sed -n 's/^\(make install PREFIX=[^ ]*\).*$/\1/p' "$source_dir/README.md" | head -n1)
[[ -n $command ]] || fail "README.md gives no 'make install PREFIX=...' command"
command=${command/PREFIX=*/PREFIX=$prefix}
(cd "$source_dir" && $command INSTALL_BUILD="$build" >"$work/install.log" 2>&1) ||
  { cat "$work/install.log" >&2; fail "'$command' failed"; }

# What a user of the package finds. The library directory follows the
# build's GNUInstallDirs choice (lib, or lib/<multiarch> for /usr).
libso=$(find "$prefix" -name 'liblienzo.so.0.*' -type f | head -n1)
[[ -n $libso ]] || fail "liblienzo.so.0.* is not installed"
libdir=$(dirname "$libso")
[[ -L $libdir/liblienzo.so.0 && -L $libdir/liblienzo.so ]] ||
  fail "liblienzo.so.0 and liblienzo.so are not links to the library"
soname=$(readelf -d "$libso" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ $soname == liblienzo.so.0 ]] || fail "liblienzo's SONAME is '$soname', not liblienzo.so.0"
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
  widgetso=$(find "$libdir" -name 'liblienzo-widget.so.0.*' -type f | head -n1)
  [[ -n $widgetso && -L $libdir/liblienzo-widget.so ]] || fail "liblienzo-widget.so is not installed"
  [[ ! -e $libdir/liblienzo-widget.a ]] || fail "a static widget archive is installed"
fi
# The package hands users include directories and libraries, not this
# project's warning and sanitizer options.
if cat "$libdir/cmake/Lienzo/LienzoConfig.cmake" "$libdir/pkgconfig/lienzo.pc" |
  grep -v '^[[:space:]]*#' | grep -qE -- '-W|-fsanitize|lienzo_options'; then
  fail "the installed package carries the project's compile options"
fi

# The libraries export their public interface and nothing else.
python3 "$here/dynamic_symbols.py" "$libso" || fail "liblienzo.so exports internal symbols"
if [[ $widget == ON ]]; then
  python3 "$here/dynamic_symbols.py" "$widgetso" lienzo::LienzoWidget ||
    fail "liblienzo-widget.so exports internal symbols"
fi

# The installed programs find the installed library through their RPATH.
env -u LD_LIBRARY_PATH "$prefix/bin/lienzo" --version >"$work/version.txt" ||
  fail "the installed lienzo does not run"
grep -q '^lienzo ' "$work/version.txt" || fail "unexpected version line: $(cat "$work/version.txt")"
loaded=$(ldd "$prefix/bin/lienzo" | awk '$1 == "liblienzo.so.0" {print $3}')
[[ -n $loaded && $(realpath "$loaded") == $(realpath "$libso") ]] ||
  fail "the installed lienzo loads '${loaded}', not the installed liblienzo.so.0"

# Nothing but PATH in the environment: the run paths alone find the
# libraries (a sanitized build also gets its leak suppressions, which Qt's
# one-time allocations need).
bare=(env -i PATH="$PATH")
[[ -n $link_flags ]] &&
  bare+=(LSAN_OPTIONS="suppressions=$source_dir/hosts/desktop/lsan-system.supp:print_suppressions=0")
"${bare[@]}" "$prefix/bin/lienzo" --version >"$work/bare-version.txt" 2>&1 ||
  fail "the installed lienzo does not run with an empty environment: $(cat "$work/bare-version.txt")"
if [[ $widget == ON ]]; then
  "${bare[@]}" "$prefix/bin/lienzo-view" --help >"$work/bare-help.txt" 2>&1 ||
    fail "the installed lienzo-view does not run with an empty environment: $(cat "$work/bare-help.txt")"
  grep -q -- '--folder' "$work/bare-help.txt" ||
    fail "unexpected lienzo-view --help: $(cat "$work/bare-help.txt")"
fi
libraries=("$libso")
[[ $widget == ON ]] && libraries+=("$widgetso")
for so in "${libraries[@]}"; do
  readelf -d "$so" | grep -E '\((RUNPATH|RPATH)\)' | grep -qF '[$ORIGIN]' ||
    fail "$(basename "$so") has no \$ORIGIN run path: $(readelf -d "$so" | grep -E 'RUNPATH|RPATH')"
done

# A sanitized library needs its sanitizer runtime first in a program's
# library list: the build's own compiler links it in; a program of another
# compiler (whose runtime differs) gets the library's one preloaded.
asan_runtime=$(ldd "$libso" | awk '$1 ~ /^libasan\.so/ {print $3}')
export PKG_CONFIG_PATH=$libdir/pkgconfig
command -v "$pkg_config" >/dev/null || fail "pkg-config is not installed"
pc_libdir=$("$pkg_config" --variable=libdir lienzo)
[[ $(realpath "$pc_libdir") == $(realpath "$libdir") ]] ||
  fail "lienzo.pc names $pc_libdir, not the installed $libdir"
read -r -a pc_flags <<<"$("$pkg_config" --cflags --libs lienzo)"
strict=(-std=c++20 -Wall -Wextra -Werror)

for cxx in $compilers; do
  command -v "$cxx" >/dev/null || fail "the compiler $cxx is missing"
  name=$(basename "$cxx")
  run=(env -u LD_LIBRARY_PATH)
  preload=""
  flags=""
  same=false
  [[ $build_id == GNU && $name == g++* ]] && same=true
  [[ $build_id == Clang && $name == clang++* ]] && same=true
  if [[ -n $link_flags && $same == true ]]; then
    flags=$link_flags
  elif [[ -n $asan_runtime ]]; then
    preload=$asan_runtime
    run+=(LD_PRELOAD="$asan_runtime")
  fi
  read -r -a extra <<<"$flags"

  # Every installed header compiles alone with the plain include directory,
  # with no warning.
  find "$prefix/include" -name '*.h' ! -name lienzo_widget.h | sort |
    sed "s|^$prefix/include/\(.*\)|#include <\1>|" >"$work/all_headers.cpp"
  "$cxx" "${strict[@]}" -fsyntax-only -I"$prefix/include" "$work/all_headers.cpp" ||
    fail "the installed headers do not compile cleanly with $name"

  # find_package(Lienzo)
  dir=$work/outside-$name
  cmake_args=(-S "$outside" -B "$dir" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx"
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" -DWITH_WIDGET="$widget")
  [[ -n $flags ]] && cmake_args+=(-DCMAKE_EXE_LINKER_FLAGS="$flags")
  "$cmake" "${cmake_args[@]}" >"$work/outside.log" 2>&1 ||
    { cat "$work/outside.log" >&2; fail "configuring the outside program with $name failed"; }
  "$cmake" --build "$dir" >>"$work/outside.log" 2>&1 ||
    { cat "$work/outside.log" >&2; fail "building the outside program with $name failed"; }
  "${run[@]}" "$dir/lienzo-outside" "$picture" >"$work/cmake-run.txt" ||
    { cat "$work/cmake-run.txt" >&2; fail "the outside program of $name failed"; }
  expect_output "$work/cmake-run.txt"

  if [[ $widget == ON ]]; then
    "${run[@]}" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run" \
      LSAN_OPTIONS="suppressions=$source_dir/hosts/desktop/lsan-system.supp:print_suppressions=0" \
      "$dir/lienzo-outside-widget" "$picture" >"$work/widget-run.txt" ||
      { cat "$work/widget-run.txt" >&2; fail "the widget program of $name failed"; }
    grep -qxF "getFile: $picture" "$work/widget-run.txt" ||
      fail "wrong widget output with $name: $(cat "$work/widget-run.txt")"
    grep -qx 'widget: 240x320' "$work/widget-run.txt" ||
      fail "the widget did not take the turned size with $name: $(cat "$work/widget-run.txt")"
  fi

  # A program that links the widget library alone (as a Qt program that
  # only embeds the widget does) and names only its own directory in its
  # RUNPATH: liblienzo.so must come through the widget library's run path.
  if [[ $widget == ON ]]; then
    read -r -a qt_flags <<<"$("$pkg_config" --cflags --libs Qt6Widgets)"
    "$cxx" "${strict[@]}" -fPIC "$outside/widget_main.cpp" -o "$work/widget-only-$name" \
      -I"$prefix/include" -L"$libdir" -Wl,--as-needed -llienzo-widget "${qt_flags[@]}" \
      ${extra[@]+"${extra[@]}"} -Wl,--enable-new-dtags,-rpath,"$libdir" ||
      fail "building the widget-only program with $name failed"
    ! readelf -d "$work/widget-only-$name" | grep -q '\[liblienzo\.so' ||
      fail "the widget-only program of $name links liblienzo.so itself"
    bare_run=("${bare[@]}" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run")
    [[ -n $preload ]] && bare_run+=(LD_PRELOAD="$preload")
    "${bare_run[@]}" "$work/widget-only-$name" "$picture" >"$work/widget-only.txt" 2>&1 ||
      { cat "$work/widget-only.txt" >&2; fail "the widget-only program of $name does not start"; }
    grep -qx 'widget: 240x320' "$work/widget-only.txt" ||
      fail "wrong widget-only output with $name: $(cat "$work/widget-only.txt")"
  fi

  # pkg-config
  "$cxx" "${strict[@]}" "$outside/main.cpp" -o "$work/pc-outside" "${pc_flags[@]}" \
    ${extra[@]+"${extra[@]}"} -Wl,-rpath,"$pc_libdir" ||
    fail "building with pkg-config's flags and $name failed"
  "${run[@]}" "$work/pc-outside" "$picture" >"$work/pc-run.txt" ||
    { cat "$work/pc-run.txt" >&2; fail "the pkg-config program of $name failed"; }
  expect_output "$work/pc-run.txt"
  echo "install test: built and ran the outside programs with $name"
done

echo "install test: installed with '$command', built from outside with CMake and pkg-config"
