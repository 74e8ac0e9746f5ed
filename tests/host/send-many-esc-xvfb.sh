#!/usr/bin/env bash
# "Send selected without asking" driven as a user drives it: the real window on an X
# server of its own, real key presses from xdotool, and a manager that answers each
# request after 40 ms. Esc pressed part-way stops a run from Shift+Enter or from the
# list's pop-up menu after the URL being sent; Ctrl+A (About) and Ctrl+X (Exit)
# pressed meanwhile do nothing, then or later.
# Usage: send-many-esc-xvfb.sh LINKFOLD FETCHWELL [SHOTS-FOLDER]  (summaries saved there)
set -euo pipefail
linkfold=$1
fetchwell=$2
shots=${3:-}
for tool in Xvfb xdotool dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

scratch=$(mktemp -d)
app=''
xvfb=''
cleanup() {
  # The window runs in a process group of its own with its bus and the manager it
  # started: all of them go, and the manager by its path in case it left the group.
  [ -z "$app" ] || kill -- "-$app" 2>/dev/null || true
  pkill -f "$scratch/manager/fetchwell" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# The manager records what it takes; its settings stand beside it as it is started.
mkdir "$scratch/manager" "$scratch/home"
ln -s "$(realpath "$fetchwell")" "$scratch/manager/fetchwell"
printf '[Service]\r\nMode=record\r\nRecord=%s\r\nReplyDelay=40\r\n' "$scratch/record.txt" \
  > "$scratch/manager/FETCHWELL.INI"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Fetchwell.exe]\r\n"Path"="%s"\r\n' \
  "$scratch/manager/fetchwell" > "$scratch/hive.reg"
for i in $(seq -w 0 199); do
  printf '<a href="http://h.example/f%s.zip">f</a>\n' "$i"
done > "$scratch/page.html"
: > "$scratch/record.txt"

# shellcheck source=scripts/xvfb.sh
source "$(dirname "$0")/../../scripts/xvfb.sh"
taken() { wc -l < "$scratch/record.txt"; }
at_least() { [ "$(taken)" -ge "$1" ]; }
windows() { xdotool search --onlyvisible --name . 2>/dev/null | wc -l; }

start_xvfb "$scratch"
HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_STATE_HOME=$scratch/home/.state \
  LINKFOLD_REGISTRY="$scratch/hive.reg" QT_QPA_PLATFORM=xcb \
  setsid dbus-run-session -- "$linkfold" "$scratch/page.html" >"$scratch/run.log" 2>&1 &
app=$!
fail() { echo "$1" >&2; cat "$scratch/run.log" >&2; exit 1; }

wait_for 20 xdotool search --onlyvisible --name '^Linkfold \(Add-on' || fail "the window did not come up"
window=$(xdotool search --onlyvisible --name '^Linkfold \(Add-on' | head -1)
xdotool windowfocus --sync "$window"
xdotool key ctrl+shift+a

# One run started by KEYS...: Esc after 30 more URLs stops it after the one in flight;
# Ctrl+A and Ctrl+X pressed meanwhile open no window and end nothing, then or later.
run_stopped_with_esc() {
  local before at_esc stopped box
  before=$(taken)
  xdotool key "$@"
  wait_for 30 at_least $((before + 30)) || fail "the run ($*) did not reach 30 URLs: $(taken) taken"
  xdotool key ctrl+a ctrl+x Escape
  at_esc=$(taken)
  wait_for 30 xdotool search --onlyvisible --name '^Information$' || fail "no summary after Esc ($*)"
  sleep 0.5
  stopped=$(taken)
  # The URL in flight when Esc came may still go, no more.
  [ "$stopped" -lt 200 ] || fail "Esc did not stop the run ($*): all 200 sent"
  [ "$stopped" -le $((at_esc + 2)) ] || fail "the run ($*) went on after Esc: $at_esc, then $stopped"
  [ "$(windows)" -eq 2 ] || fail "another window came up with the summary ($*)"
  box=$(xdotool search --onlyvisible --name '^Information$' | head -1)
  [ -z "$shots" ] || import -window root "$shots/esc-summary-${1//[^a-zA-Z]/}.png"
  xdotool windowfocus --sync "$box"
  xdotool key Return
  wait_for 10 sh -c '! xdotool search --onlyvisible --name "^Information$"' || fail "the summary stayed"
  sleep 1
  [ "$(windows)" -eq 1 ] || fail "a key pressed during the run ($*) acted afterwards"
  kill -0 "$app" || fail "the window ended"
  [ "$(taken)" -eq "$stopped" ] || fail "URLs went after the summary ($*)"
  echo "$*: stopped after $((stopped - before)) (Esc at $((at_esc - before)))"
  xdotool windowfocus --sync "$window"
}
run_stopped_with_esc shift+Return
# The rows left stay selected; the list's pop-up menu, from the keyboard, sends them.
run_stopped_with_esc Menu Down Down Down Return
# And from the menu bar: URL > Send selected without asking.
run_stopped_with_esc alt+u w
