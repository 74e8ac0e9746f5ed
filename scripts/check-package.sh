#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, unpacks it into a scratch folder
# and runs the unpacked programs from there.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset package >/dev/null
cmake --build --preset package
rm -f build/package/linkfold_*.deb
(cd build/package && cpack -G DEB >/dev/null)
deb=$(ls build/package/linkfold_*.deb)
echo "== $deb"

# lintian warns about running as root on its own; errors fail the check.
lintian --fail-on error "$deb" 2> >(grep -v 'running with root privileges' >&2)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
for f in usr/bin/linkfold usr/bin/linkfold-extract usr/libexec/linkfold/fetchwell \
         etc/linkfold/registry.d/fetchwell.reg etc/linkfold/FETCHWELL.INI \
         usr/share/applications/net.example.linkfold.desktop; do
  [ -e "$scratch/$f" ] || { echo "missing in the package: $f" >&2; exit 1; }
done
# The package's entry names the manager where the package puts it.
grep -q '"Path"="/usr/libexec/linkfold/fetchwell"' "$scratch/etc/linkfold/registry.d/fetchwell.reg"
[ "$(readlink "$scratch/usr/libexec/linkfold/FETCHWELL.INI")" = /etc/linkfold/FETCHWELL.INI ]

# The unpacked programs run.
got=$("$scratch/usr/bin/linkfold-extract" --split HTTP://Host/Dir/File.html)
[ "$got" = "$(printf 'HTTP://Host\t/Dir/\tFile.html')" ] || { echo "linkfold-extract: $got" >&2; exit 1; }
"$scratch/usr/libexec/linkfold/fetchwell" --help >/dev/null
echo "package ok"
