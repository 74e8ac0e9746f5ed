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
         etc/linkfold/registry.d/50-fetchwell.reg etc/linkfold/FETCHWELL.INI \
         usr/share/applications/net.example.linkfold.desktop \
         usr/share/applications/net.example.fetchwell.desktop usr/share/man/man1/fetchwell.1.gz; do
  [ -e "$scratch/$f" ] || { echo "missing in the package: $f" >&2; exit 1; }
done
# The package's entry names the manager where the package puts it.
grep -q '"Path"="/usr/libexec/linkfold/fetchwell"' "$scratch/etc/linkfold/registry.d/50-fetchwell.reg"
[ "$(readlink "$scratch/usr/libexec/linkfold/FETCHWELL.INI")" = /etc/linkfold/FETCHWELL.INI ]

# The unpacked programs run.
got=$("$scratch/usr/bin/linkfold-extract" --split HTTP://Host/Dir/File.html)
[ "$got" = "$(printf 'HTTP://Host\t/Dir/\tFile.html')" ] || { echo "linkfold-extract: $got" >&2; exit 1; }
"$scratch/usr/libexec/linkfold/fetchwell" --help >/dev/null

# The unpacked window, on a screen and a session bus of its own, with the unpacked
# manager registered as the package registers the installed one: it finds the
# manager (no warning box), and a URL sent from it reaches the manager. The manager
# only records here; its settings stand where the package links them from.
sed "s|/usr/libexec/linkfold/fetchwell|$scratch/usr/libexec/linkfold/fetchwell|" \
  "$scratch/etc/linkfold/registry.d/50-fetchwell.reg" > "$scratch/hive.reg"
rm "$scratch/usr/libexec/linkfold/FETCHWELL.INI"
printf '[Service]\r\nMode=record\r\nRecord=%s\r\n' "$scratch/record.txt" > "$scratch/usr/libexec/linkfold/FETCHWELL.INI"
printf '<a href="http://www.example.com/files/sent.zip">a file</a>\n' > "$scratch/page.html"
# shellcheck source=scripts/xvfb.sh
source "$(dirname "$0")/xvfb.sh"
xvfb=''
trap '[ -z "$xvfb" ] || kill $xvfb 2>/dev/null || true; rm -rf "$scratch"' EXIT
start_xvfb "$scratch"
LINKFOLD_REGISTRY="$scratch/hive.reg" dbus-run-session -- "$scratch/usr/bin/linkfold" "$scratch/page.html" \
  >"$scratch/run.log" 2>&1 &
app=$!
trap 'kill $app 2>/dev/null || true; pkill -f "$scratch/usr/libexec/linkfold/fetchwell" || true
      kill $xvfb 2>/dev/null || true; rm -rf "$scratch"' EXIT
wait_for 20 xdotool search --onlyvisible --name '^Linkfold \(Add-on'
if xdotool search --onlyvisible --name '^Warning$' >/dev/null 2>&1; then
  echo "the unpacked window did not find the unpacked manager" >&2
  exit 1
fi
window=$(xdotool search --onlyvisible --name '^Linkfold \(Add-on' | head -1)
xdotool windowfocus --sync "$window"
xdotool key Home Return
wait_for 20 xdotool search --onlyvisible --name '^Send URL to Fetchwell$'
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Send URL to Fetchwell$' | head -1)"
xdotool key Return
wait_for 20 grep -q 'http://www.example.com/files/sent.zip' "$scratch/record.txt" \
  || { echo "the URL sent from the unpacked window did not reach the unpacked manager" >&2; exit 1; }
# Exit (Ctrl+X) ends the window, its bus and with it the manager.
xdotool windowfocus --sync "$window"
xdotool key ctrl+x
wait_for 20 sh -c "! kill -0 $app"
echo "package ok"
