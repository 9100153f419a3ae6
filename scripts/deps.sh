# Installs the named Debian packages that are missing; quiet when all are there.
kwgen_install_deps() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Makes a failing command say where it failed before set -e ends the script:
# the step under way (the caller keeps it in kwgen_step), the command and its
# status. Without it a failing step can end a long run with no word at all.
kwgen_report_failures() {
    kwgen_step=${kwgen_step:-start}
    set -o errtrace
    trap 'rc=$?; if [ "$BASH_SUBSHELL" -eq 0 ]; then echo "$(basename "$0"): the step \"$kwgen_step\" failed: \`$BASH_COMMAND\` exited with status $rc (line $LINENO)." >&2; fi' ERR
}

# Starts one Wine server for WINEPREFIX that stays up until `wineserver -k`,
# so each Wine program does not pay for a server of its own. A server may
# already run for the prefix: the one wineboot leaves for a few seconds, or
# one a run stopped by hand left behind; -p then refuses, so that one is
# ended and waited for first.
kwgen_wine_server_up() {
    mkdir -p "$WINEPREFIX"
    if ! wineserver -p 2>/dev/null; then
        wineserver -k 2>/dev/null || true
        wineserver -w
        wineserver -p
    fi
}
