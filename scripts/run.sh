#!/usr/bin/env bash
# Builds the program (Release) and starts it on a fresh scratch copy of the
# bundled examples, the family tree named on its command line.
set -euo pipefail
cd "$(dirname "$0")/.."

# Before anything is installed or built: without a display there is nothing to show.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: Keyword Generator is a desktop program and needs DISPLAY or WAYLAND_DISPLAY set." >&2
    echo "Without a desktop: Xvfb :1 -screen 0 1280x800x24 & DISPLAY=:1 scripts/run.sh" >&2
    exit 1
fi
source scripts/deps.sh
kwgen_install_deps cmake ninja-build g++ qt6-base-dev libicu-dev

cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=Release -DKWGEN_BUILD_TESTS=OFF >/dev/null
cmake --build build/app --target KeywordGenerator

# Named on the command line, as a desktop's "Open with" names a file, this copy
# is in the file box at start, so one Next loads it and Finish writes it:
# .scratch/family.ged.
scratch="$PWD/.scratch"
mkdir -p "$scratch"
rm -rf "${scratch:?}"/*
cp -r examples/. "$scratch/"
cd "$scratch"
exec "$OLDPWD/build/app/app/KeywordGenerator" "$scratch/family.ged"
