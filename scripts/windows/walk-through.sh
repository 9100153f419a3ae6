#!/usr/bin/env bash
# Walks the three steps by keyboard on a copy of examples/family.ged twice: with
# the Windows program from the unpacked zip under Wine, and with the Linux
# program. Both saved files must be the same bytes, each .bak the original.
# Screenshots of every step go to <work>/shots.
#
# Usage: walk-through.sh ZIP PACKAGE-FOLDER WORK-FOLDER (WINEPREFIX set, its
# server running).
set -euo pipefail
zip_file=$1
package=$2
work=$3
repo=$(cd "$(dirname "$0")/../.." && pwd)
caption='Keyword Generator for Tarvelin V4'

rm -rf "$work"
mkdir -p "$work/shots" "$work/wine" "$work/linux" "$work/linux-data"
(cd "$work" && unzip -q "$zip_file")

cmake -S "$repo" -B "$repo/build/app" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKWGEN_BUILD_TESTS=OFF >/dev/null
cmake --build "$repo/build/app" --target KeywordGenerator

# A virtual screen of our own for each walk, and a window manager so the window
# takes the keyboard focus as on a desktop. Each program gets a fresh screen:
# now and then the Wine walk's screen dropped every client as the Linux one began.
start_screen() {
    local display_number=90
    while [ -e "/tmp/.X$display_number-lock" ] || [ -e "/tmp/.X11-unix/X$display_number" ]; do
        display_number=$((display_number + 1))
    done
    export DISPLAY=:$display_number
    Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp -noreset >"$work/xvfb-$1.log" 2>&1 &
    xvfb_pid=$!
    trap stop_screen EXIT
    for _ in $(seq 50); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && break
        sleep 0.2
    done
    openbox >"$work/openbox-$1.log" 2>&1 &
    openbox_pid=$!
    sleep 1
}
stop_screen() {
    kill "$openbox_pid" "$xvfb_pid" 2>/dev/null
    wait "$openbox_pid" "$xvfb_pid" 2>/dev/null
}

shot() { import -window root "$work/shots/$1.png"; }

fail() {
    echo "walk-through: $*" >&2
    exit 1
}

# walk NAME FILE-AS-TYPED PROGRAM...: starts the program and presses the keys
# a user would.
walk() {
    local name=$1 typed=$2
    shift 2
    start_screen "$name"
    "$@" >"$work/$name.log" 2>&1 &
    local pid=$!
    # Searched again until it shows: a search fails outright with BadWindow
    # when one of the windows Wine makes and drops while starting goes
    # during it.
    local window='' deadline=$((SECONDS + 120))
    while [ -z "$window" ]; do
        window=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n 1) ||
            window=''
        [ -n "$window" ] || [ "$SECONDS" -lt "$deadline" ] || fail "$name: no window within 2 minutes"
        [ -n "$window" ] || sleep 0.5
    done
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    sleep 2
    shot "$name-1-start"
    # Step 1: the file's full name over the start text, then Enter for Next.
    xdotool key --delay 100 ctrl+a
    xdotool type --delay 40 "$typed"
    sleep 1
    shot "$name-1-typed"
    xdotool key Return
    sleep 4
    shot "$name-2-folders"
    # Step 2: typing on the first keyword cell starts its new text; Tab accepts
    # it and opens the next cell's editor, where End and typing add to it.
    xdotool type --delay 40 'Yorkshire, "Smith family"'
    xdotool key Tab End
    xdotool type --delay 40 ', Leeds'
    xdotool key Tab
    sleep 1
    shot "$name-2-edited"
    xdotool key alt+n
    sleep 4
    shot "$name-3-review"
    xdotool key alt+f
    for _ in $(seq 120); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.5
    done
    if kill -0 "$pid" 2>/dev/null; then
        shot "$name-stuck"
        kill "$pid"
        fail "$name: the window did not close after Finish (see $work/shots/$name-stuck.png)"
    fi
    wait "$pid" || fail "$name: the program ended with status $?"
}

cp "$repo/examples/family.ged" "$work/wine/family.ged"
cp "$repo/examples/family.ged" "$work/linux/family.ged"

# Nothing remembered from an earlier walk; no search path pointing into Qt's
# build, so the program finds only what the zip holds.
rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Keywordgenerator
# An earlier run of the program in this prefix may have left its ticks in the
# registry (an unticked backup box among them); the walk starts from the
# defaults.
wine reg delete 'HKCU\Software\keyword-generator' /f >/dev/null 2>&1 || true
(
    unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM
    cd "$work/$package"
    walk wine "$(winepath -w "$work/wine/family.ged")" wine ./KeywordGenerator.exe
)
(
    unset QT_QPA_PLATFORM
    export XDG_DATA_HOME=$work/linux-data XDG_CONFIG_HOME=$work/linux-data
    cd "$work/linux"
    walk linux "$work/linux/family.ged" "$repo/build/app/app/KeywordGenerator"
)

for side in wine linux; do
    [ -f "$work/$side/family.ged.bak" ] || fail "$side: no family.ged.bak"
    cmp "$repo/examples/family.ged" "$work/$side/family.ged.bak" ||
        fail "$side: the .bak is not the original"
    if cmp -s "$repo/examples/family.ged" "$work/$side/family.ged"; then
        fail "$side: the file was not rewritten"
    fi
done
grep -q '_KEYS.*Smith family' "$work/linux/family.ged" || fail "linux: the typed keywords are missing"
cmp "$work/linux/family.ged" "$work/wine/family.ged" ||
    fail "the Windows program saved other bytes than the Linux one"
echo "walk-through: both saved the same $(stat -c %s "$work/wine/family.ged") bytes; screenshots in $work/shots"
