#!/usr/bin/env bash
# Runs the installer silently under Wine into a scratch folder, checks that it
# put there exactly the zip's files, a Start-menu shortcut and an uninstall
# entry, then uninstalls and checks that all three are gone.
#
# Usage: installer-test.sh INSTALLER PACKAGE-FOLDER VERSION (WINEPREFIX set).
set -euo pipefail
installer=$1
app=$2
version=$3
# No space in the name: the uninstaller takes _?= up to the end of its line.
target='C:\KwgenInstallTest'
installed=$(winepath -u "$target")
shortcut="$(winepath -u 'C:\users')/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Keyword Generator.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\KeywordGenerator'

fail() {
    echo "installer: $*" >&2
    exit 1
}

rm -rf "$installed"
wine "$installer" /S "/D=$target"
[ -f "$installed/Uninstall.exe" ] || fail "no uninstaller in $target"
diff -r -x Uninstall.exe "$app" "$installed" || fail "the installed files differ from the zip's"
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
wine reg query "$key" /v DisplayVersion | grep -qE "REG_SZ +${version//./\\.}[[:space:]]*$" ||
    fail "no uninstall entry with the version"

# _?= runs it in place and waits, instead of from a copy in the temp folder.
wine "$installed/Uninstall.exe" /S "_?=$target"
[ "$(ls -A "$installed")" = Uninstall.exe ] || fail "the uninstaller left: $(ls -A "$installed")"
[ ! -e "$shortcut" ] || fail "the uninstaller left the shortcut"
if wine reg query "$key" >/dev/null 2>&1; then
    fail "the uninstaller left the uninstall entry"
fi
rm -rf "$installed"
echo "installer: installs the zip's files, a shortcut and an uninstall entry; removes all three"
