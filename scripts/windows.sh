#!/usr/bin/env bash
# Builds Keyword Generator for 64-bit Windows on Debian 12 (as root), packs it
# as a zip and an installer, and tests it under Wine: the window's tests
# offscreen, then a walk through the three steps on the example by keyboard,
# whose saved file must match, byte for byte, what the Linux program saves.
#
# Qt for Windows is built once from Debian's own qt6-base source into a cache
# outside the repository (KWGEN_CACHE, else $XDG_CACHE_HOME/keyword-generator,
# else ~/.cache/keyword-generator); later runs reuse it. Everything else goes
# to build/windows.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
source scripts/deps.sh

version=$(sed -n 's/^project(KeywordGenerator VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
cache=${KWGEN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/keyword-generator}
qt_version=6.4.2
qt=$cache/qt-$qt_version-mingw
gtest=$cache/googletest-mingw
out=$repo/build/windows
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
package=KeywordGenerator-$version-win64
mingw_gcc=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
mingw_lib=/usr/x86_64-w64-mingw32/lib

step() {
    kwgen_step=$*
    echo "== $*"
}
kwgen_report_failures

step "packages"
kwgen_install_deps cmake ninja-build g++ qt6-base-dev libicu-dev googletest dpkg-dev \
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64 nsis zip unzip \
    xvfb xdotool openbox imagemagick perl fonts-dejavu-core
mkdir -p "$cache" "$out"

# --- Qt for Windows -----------------------------------------------------------
# qt-done holds "done rc=N" once a build has ended; a build still writing its
# log (another run, or one started by hand) is waited for, not started again.
qt_done=$cache/qt-done
qt_log=$cache/build.log
wait_for_running_qt_build() {
    while [ ! -e "$qt_done" ] && [ -e "$qt_log" ] &&
        [ -n "$(find "$qt_log" -mmin -10 2>/dev/null)" ]; do
        echo "A Qt build is running ($(tail -n 1 "$qt_log" | cut -c1-60)); waiting for it."
        sleep 60
    done
}

build_qt() {
    if ! apt-get source --print-uris qt6-base=6.4.2+dfsg-10 >/dev/null 2>&1; then
        # Debian's source packages, next to its binary ones.
        cat >/etc/apt/sources.list.d/kwgen-deb-src.sources <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
        apt-get update -qq
    fi
    mkdir -p "$cache/src" "$cache/qt-build"
    local src=$cache/src/qt6-base-$qt_version+dfsg
    if [ ! -d "$src" ]; then
        (cd "$cache/src" && apt-get source qt6-base=6.4.2+dfsg-10)
    fi
    rm -f "$qt_done"
    # Core, Gui, Widgets and Test only. tabletevent needs 3rdparty/wintab, which
    # Debian's source leaves out; dynamicgl and directwrite3 would stay on
    # without OpenGL and Direct2D and fail to build.
    local rc=0
    {
        cmake -G Ninja -S "$src" -B "$cache/qt-build" \
            -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH=/usr \
            -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
            -DCMAKE_INSTALL_PREFIX="$qt" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
            -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
            -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF \
            -DINPUT_opengl=no -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF \
            -DFEATURE_concurrent=OFF -DFEATURE_icu=OFF -DFEATURE_direct2d=OFF \
            -DFEATURE_tabletevent=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_directwrite3=OFF \
            -DFEATURE_zstd=OFF -DFEATURE_vulkan=OFF -DFEATURE_system_zlib=OFF \
            -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
            -DFEATURE_system_freetype=OFF -DFEATURE_system_doubleconversion=OFF &&
            cmake --build "$cache/qt-build" --parallel "$(nproc)" &&
            cmake --install "$cache/qt-build"
    } >"$qt_log" 2>&1 || rc=$?
    echo "done rc=$rc" >"$qt_done"
    if [ "$rc" -ne 0 ]; then
        tail -n 30 "$qt_log" >&2
        echo "The Qt build failed (rc=$rc); its log is $qt_log." >&2
        exit 1
    fi
}

qt_installed() { [ -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ] && grep -qx 'done rc=0' "$qt_done" 2>/dev/null; }
wait_for_running_qt_build
if qt_installed; then
    step "Qt $qt_version for Windows: reusing $qt"
else
    step "Qt $qt_version for Windows: building into $qt (about 40-70 minutes on 2 cores; log in $qt_log)"
    build_qt
fi

# --- GoogleTest for Windows (the test tree builds the engine's tests too) -----
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
    step "GoogleTest for Windows"
    cmake -S /usr/src/googletest -B "$cache/googletest-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=OFF >/dev/null
    cmake --build "$cache/googletest-build"
    cmake --install "$cache/googletest-build" >/dev/null
fi

# --- The program and its tests ------------------------------------------------
step "the program for Windows"
cmake -S . -B "$out/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_FIND_ROOT_PATH="$qt;$gtest" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DKWGEN_WERROR=ON -DKWGEN_BUILD_UI=ON -DKWGEN_BUILD_TESTS=ON >/dev/null
cmake --build "$out/build" --target KeywordGenerator tests/ui/all tests/app/all
exe=$out/build/app/KeywordGenerator.exe

# A window program, not a console one, with the version resource it should have.
objdump_out=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -q '^Subsystem.*(Windows GUI)' <<<"$objdump_out" ||
    { echo "KeywordGenerator.exe is not a Windows GUI program." >&2; exit 1; }
resources=$(x86_64-w64-mingw32-windres -J coff -O rc -i "$exe")
for expected in "FILEVERSION ${version//./, }" "PRODUCTVERSION ${version//./, }" \
    "\"FileVersion\", \"$version\"" "\"ProductVersion\", \"$version\"" \
    '"ProductName", "Keyword Generator"' "RT_GROUP_ICON"; do
    grep -qF "$expected" <<<"$resources" ||
        { echo "KeywordGenerator.exe's resources lack: $expected" >&2; exit 1; }
done

# --- What windeployqt would put beside the program ----------------------------
step "packing $package"
app=$out/$package
rm -rf "$app"
mkdir -p "$app/platforms" "$app/styles"
cp "$exe" "$app/"
cp "$qt/plugins/platforms/qwindows.dll" "$app/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$app/styles/"
# Every DLL the program and its plugins import, found in Qt's and MinGW's
# folders; the rest are Windows' own.
dll_dirs=("$qt/bin" "$mingw_gcc" "$mingw_lib")
queue=("$app/KeywordGenerator.exe" "$app/platforms/qwindows.dll" "$app/styles/qwindowsvistastyle.dll")
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r dll; do
        [ -e "$app/$dll" ] && continue
        for dir in "${dll_dirs[@]}"; do
            if [ -e "$dir/$dll" ]; then
                cp "$dir/$dll" "$app/"
                queue+=("$app/$dll")
                break
            fi
        done
    done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
for needed in Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll libgcc_s_seh-1.dll \
    libwinpthread-1.dll; do
    [ -e "$app/$needed" ] || { echo "Not gathered: $needed" >&2; exit 1; }
done
find "$app" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
# Qt is under the LGPL: its terms go with its libraries.
cp /usr/share/doc/qt6-base-dev/copyright "$app/Qt-copyright.txt" 2>/dev/null ||
    cp "$cache/src/qt6-base-$qt_version+dfsg/debian/copyright" "$app/Qt-copyright.txt"
sed 's/$/\r/' scripts/windows/ReadMe.txt >"$app/ReadMe.txt"

zip_file=$out/$package.zip
rm -f "$zip_file"
(cd "$out" && zip -qr9 "$zip_file" "$package")
installer=$out/$package-installer.exe
makensis -V2 -DVERSION="$version" -DSOURCE="$app" -DOUTFILE="$installer" \
    -DICON="$repo/app/keyword-generator.ico" scripts/windows/installer.nsi

# --- Tests under Wine ---------------------------------------------------------
export WINEPREFIX=$cache/wine
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko prompts in a prefix that needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    step "a Wine prefix in $WINEPREFIX"
    wineboot --init >/dev/null 2>&1
fi
# One Wine server for every test program, or each pays its start-up.
kwgen_wine_server_up
trap 'wineserver -k || true' EXIT

step "the window's tests under Wine (offscreen)"
# Qt's own folders stand in for the DLLs beside the program; no display, so
# nothing but the offscreen platform can show.
# Offscreen, Qt on Windows looks for fonts only beside itself; the tests' sizes
# are those of the font Linux gives them. (Wine hands on QT_ variables only as
# WINEQT_.)
wine_path="$(winepath -w "$qt/bin");$(winepath -w "$mingw_gcc");$(winepath -w "$mingw_lib")"
for tests in ui app; do
    env -u DISPLAY WINEPATH="$wine_path" \
        WINEQT_QPA_FONTDIR="$(winepath -w /usr/share/fonts/truetype/dejavu)" \
        ctest --test-dir "$out/build/tests/$tests" --output-on-failure --timeout 300
done

step "the installer under Wine"
bash scripts/windows/installer-test.sh "$installer" "$app" "$version"

step "a walk through the three steps, under Wine and on Linux"
# Wine's desktop process, started by the tests without a display, would keep
# the walk's window off the screen: a fresh server starts one with it.
wineserver -k
wineserver -w
bash scripts/windows/walk-through.sh "$zip_file" "$package" "$out/walk"

ls -l "$zip_file" "$installer"
step "done: $zip_file and $installer"
