#!/usr/bin/env bash
# Checks formatting, builds everything and runs every test: once plain, once
# with AddressSanitizer and UBSan; then the engine's tests with ThreadSanitizer,
# as the passes run on two threads.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
kwgen_install_deps cmake ninja-build g++ clang-format libgtest-dev qt6-base-dev acl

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
    cmake -S . -B "build/$variant" -G Ninja -DKWGEN_WERROR=ON "${flags[@]}" >/dev/null
    cmake --build "build/$variant"
    echo "== tests ($variant)"
    ctest --test-dir "build/$variant" --output-on-failure
done
