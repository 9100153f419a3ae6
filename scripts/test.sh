#!/usr/bin/env bash
# Checks formatting, builds everything and runs every test: once plain, once
# with AddressSanitizer and UBSan; then the engine's tests with ThreadSanitizer,
# as the passes run on two threads; then the engine's tests built for Windows,
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
kwgen_report_failures
kwgen_install_deps cmake ninja-build g++ clang-format libgtest-dev qt6-base-dev libicu-dev acl \
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64 googletest

kwgen_step="formatting"
echo "== formatting"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS=halt_on_error=1
for variant in release sanitize threads; do
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
    if [ "$variant" = sanitize ]; then
        flags=(-DCMAKE_BUILD_TYPE=Debug -DKWGEN_SANITIZE=ON)
    elif [ "$variant" = threads ]; then
        flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKWGEN_SANITIZE_THREADS=ON -DKWGEN_BUILD_UI=OFF)
    fi
    kwgen_step="build and tests ($variant)"
    cmake -S . -B "build/$variant" -G Ninja -DKWGEN_WERROR=ON "${flags[@]}" >/dev/null
    cmake --build "build/$variant"
    echo "== tests ($variant)"
    ctest --test-dir "build/$variant" --output-on-failure
done

kwgen_step="tests (windows, under Wine)"
echo "== tests (windows, under Wine)"
windows=build/windows
toolchain="$PWD/cmake/mingw-w64-x86_64.cmake"
gtest="$PWD/$windows/googletest-install"
if [ ! -f "$gtest/lib/libgtest.a" ]; then
    cmake -S /usr/src/googletest -B "$windows/googletest" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
        -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
    cmake --build "$windows/googletest"
    cmake --install "$windows/googletest" >/dev/null
fi
# Linked statically, so the programs need no MinGW DLLs beside them.
cmake -S . -B "$windows/engine" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_FIND_ROOT_PATH="$gtest" -DKWGEN_WERROR=ON -DKWGEN_BUILD_UI=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXE_LINKER_FLAGS=-static >/dev/null
cmake --build "$windows/engine"
# A Wine prefix of its own, made once; no Mono or Gecko asked for.
export WINEPREFIX="$PWD/$windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# One server for every test program (else each start pays for one), ended
# however the tests end.
kwgen_wine_server_up
trap 'wineserver -k' EXIT
# Wine's own services start here, not from the first test program, where
# they would hold ctest's output pipe open and its listing of cases would
# time out.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init
else
    wineboot
fi
ctest --test-dir "$windows/engine" --output-on-failure
