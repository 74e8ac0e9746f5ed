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
here=$(dirname "$0")
# shellcheck source=scripts/xvfb.sh
source "$here/../../scripts/xvfb.sh"
# shellcheck source=tests/host/window-xvfb.sh
source "$here/window-xvfb.sh"
trap cleanup_window EXIT
# The manager answers each request after 40 ms.
recording_manager "$fetchwell" ReplyDelay=40
taken() { wc -l < "$scratch/record.txt"; }
at_least() { [ "$(taken)" -ge "$1" ]; }
windows() { xdotool search --onlyvisible --name . 2>/dev/null | wc -l; }

start_xvfb "$scratch"
start_window "$linkfold" "$scratch/list.html"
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
