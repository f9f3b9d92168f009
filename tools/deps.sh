#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are installed.
# As root the missing ones are installed with apt-get; otherwise they are
# named and the script fails.
set -euo pipefail

packages=(cmake make g++ libncurses-dev libgtest-dev libgmock-dev googletest
          tmux python3 ncurses-term man-db groff-base
          mandoc # the manual pages' lint
          bash-completion # the helpers zoltadm's completion is written with
          zsh fish # the shells whose EXIT the tests try
          dpkg-dev binutils lintian # make deb and the package's test
          libcpp-httplib-dev pkgconf # zoltadm serve's HTTP server, found by pkg-config
          chromium chromium-driver python3-selenium) # the web view's browser tests
[ "${1:-}" = "fuzz" ] && packages+=(clang libclang-rt-dev)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
