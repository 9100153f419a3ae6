#!/usr/bin/env bash
# Builds the Release program with Debian's hardening flags, makes the Debian
# package of it in build/package and checks it with lintian and
# desktop-file-validate. Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
# dpkg-dev: dpkg-shlibdeps and dpkg-buildflags; file: how cpack finds the
# programs to hand to dpkg-shlibdeps.
kwgen_install_deps cmake ninja-build g++ qt6-base-dev libicu-dev dpkg-dev file lintian \
    desktop-file-utils

# The flags Debian builds its own packages with (stack protector, fortify,
# relro, bind now).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS"

build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKWGEN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/*.deb)

desktop-file-validate app/keyword-generator.desktop
# dpkg-shlibdeps cannot see the platform plugins Qt loads at run time; without
# them the installed program cannot open a window.
if ! dpkg-deb -f "$deb" Depends | grep -qE '(^|, )qt6-qpa-plugins( |,|$)'; then
    echo "$deb: does not depend on qt6-qpa-plugins" >&2
    exit 1
fi
# Notes (I:, P:, N:) are advice; an error or a warning fails the package.
lintian --pedantic --fail-on error,warning "$deb"
realpath "$deb"
