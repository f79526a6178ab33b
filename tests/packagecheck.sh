#!/bin/sh
# Builds the Debian package from this build folder and holds it to Debian's own checks: lintian
# (pedantic) must find no error and no warning, and the manual page must render without warnings.
# Usage: packagecheck.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/kestrune_*.deb)
# lintian warns about running as root, which says nothing about the package.
lintian --pedantic --fail-on error,warning "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --pedantic --fail-on error,warning "$deb" > /dev/null 2>&1 || { echo "lintian found errors or warnings"; exit 1; }

man_warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$source/packaging/kestrune.1" 2>&1 >/dev/null)
if [ -n "$man_warnings" ]; then
    echo "the manual page renders with warnings:"
    echo "$man_warnings"
    exit 1
fi
echo "package and manual page pass"
