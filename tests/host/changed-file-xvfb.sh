#!/usr/bin/env bash
# A page cut short by another process while the window reads it, driven as a user
# drives it: the real window on an X server of its own, the file chosen in the open
# dialog with real key presses, under the web rules and then the classic ones. Each
# time an error box comes, the window stays, and the list it held is still there:
# Select all and "Send selected without asking" give the manager all 200 rows.
# Usage: changed-file-xvfb.sh LINKFOLD FETCHWELL [SHOTS-FOLDER]  (error boxes saved there)
set -euo pipefail
linkfold=$1
fetchwell=$2
shots=${3:-}
here=$(dirname "$0")
for tool in Xvfb xdotool dbus-run-session python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

scratch=$(mktemp -d)
app=''
xvfb=''
# shellcheck source=scripts/xvfb.sh
source "$here/../../scripts/xvfb.sh"
# shellcheck source=tests/host/window-xvfb.sh
source "$here/window-xvfb.sh"
trap cleanup_window EXIT
recording_manager "$fetchwell"
visible() { xdotool search --onlyvisible --name "$1" | head -1; }

start_xvfb "$scratch"
start_window "$linkfold" "$scratch/list.html"

# open_cut RULES: chooses the page in the open dialog; the page is cut to a fifth once
# the window opens it, the window stopped meanwhile so that the cut lands mid-read.
open_cut() {
  head -c 64M < <(yes '<li><a href="http://h.example/dir/file.html">file</a> <img src=i.png>') > "$scratch/page.html"
  "$here/../support/cut-when-opened.py" "$scratch/page.html" 0.2 "-$app" >"$scratch/cut.log" &
  local watcher=$! box
  wait_for 10 grep -q watching "$scratch/cut.log" || fail "the watch did not start"
  xdotool windowfocus --sync "$window"
  xdotool key ctrl+o
  wait_for 20 visible '^Opening HTML$' || fail "no open dialog ($1)"
  xdotool windowfocus --sync "$(visible '^Opening HTML$')"
  xdotool type --delay 5 "$scratch/page.html"
  xdotool key Return
  wait "$watcher" || fail "the page was not cut ($1)"
  wait_for 30 visible '^Linkfold$' || fail "no error box after the cut ($1)"
  kill -0 "$app" || fail "the window ended ($1)"
  box=$(visible '^Linkfold$')
  xdotool windowfocus --sync "$box"
  [ -z "$shots" ] || import -window root "$shots/changed-file-$1.png"
  xdotool key Return
  wait_for 10 sh -c '! xdotool search --onlyvisible --name "^Linkfold$"' || fail "the error box stayed ($1)"
  echo "$1: error box, window kept"
}

open_cut web
# Options > Classic link rules, from the keyboard.
xdotool windowfocus --sync "$window"
xdotool key alt+o c
open_cut classic

# The 200 rows from before the cuts are all there.
xdotool windowfocus --sync "$window"
xdotool key ctrl+shift+a shift+Return
wait_for 30 visible '^Information$' || fail "no summary of the send"
sent=$(wc -l < "$scratch/record.txt")
[ "$sent" -eq 200 ] || fail "the list lost rows: $sent of 200 sent"
echo "all 200 rows kept and sent"
