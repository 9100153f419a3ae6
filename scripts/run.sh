#!/usr/bin/env bash
# Builds the program and starts it on a fresh scratch copy of the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
kwgen_install_deps cmake ninja-build g++ qt6-base-dev

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: Keyword Generator is a desktop program and needs DISPLAY or WAYLAND_DISPLAY set." >&2
    exit 1
fi
cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKWGEN_BUILD_TESTS=OFF >/dev/null
cmake --build build/app --target KeywordGenerator

# The start text "GedComFile" names this copy, so one Next loads it.
scratch="$PWD/.scratch"
mkdir -p "$scratch"
rm -rf "${scratch:?}"/*
cp -r examples/. "$scratch/"
cp examples/family.ged "$scratch/GedComFile"
cd "$scratch"
exec "$OLDPWD/build/app/app/KeywordGenerator"
