#!/usr/bin/env bash
# Installs the Debian packages Kestrune needs, and only those that are missing.
# Usage: install-deps.sh run|test|package|fuzz
set -euo pipefail

# fonts-liberation: Liberation Sans stands in for Arial with the same widths, so the window's
# captions fit where Arial is not installed.
# libminizip-dev: the documents are written with zlib's minizip, member after member as pages
# arrive; libzip-dev: the tests, configured with every build, read them back with it.
# libtesseract-dev, tesseract-ocr-eng: recognised text, and its English data.
packages=(cmake g++ ninja-build pkg-config qt6-base-dev qt6-svg-dev libtiff-dev
          libjpeg62-turbo-dev libpng-dev libminizip-dev libzip-dev liblcms2-dev fonts-liberation
          libtesseract-dev tesseract-ocr-eng)
if [ "${1:-run}" = test ] || [ "${1:-run}" = package ]; then
    # The Debian package's dependencies are read from the program by dpkg-shlibdeps.
    packages+=(dpkg-dev)
fi
if [ "${1:-run}" = test ]; then
    # The suite opens every document in LibreOffice and inspects the PDF it makes, and splits
    # files with tiffsplit for reference pictures.
    packages+=(libreoffice-writer-nogui poppler-utils libtiff-tools)
    # The desktop entry and the AppStream file are checked with the validators of the desktop.
    packages+=(desktop-file-utils appstream)
    # The Debian package is held to lintian's checks, and its manual page to man's.
    packages+=(lintian man-db)
    # The README's recipes for archives across machines run on GNU parallel and on a one-node
    # Slurm cluster (with munge for its authentication); jq reads their reports.
    packages+=(parallel slurm-wlm munge jq)
    # Files on a network disk are stood in for by a folder shown through FUSE; strace shows what
    # reaches the disk before a document takes its name.
    packages+=(bindfs strace)
    # The text recognition benchmark sets Debian's tesseract command and ocrmypdf beside ours.
    packages+=(tesseract-ocr ocrmypdf)
fi
if [ "${1:-run}" = fuzz ]; then
    # libFuzzer comes with clang's runtime libraries.
    packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
