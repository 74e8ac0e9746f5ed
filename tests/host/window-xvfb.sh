# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034 # scratch, app and xvfb are the sourcing script's, and window is for it
# Sourced by the scripts that drive the real window on an X server of their own, with a
# download manager that records what it takes (tests/host/*-xvfb.sh). Needs scratch, a
# folder of the script's own, and the xvfb and app variables it cleans up.

# recording_manager FETCHWELL [SETTING...]: the manager in $scratch/manager with its
# settings beside it (record mode into $scratch/record.txt, then each SETTING line), the
# hive that names it in $scratch/hive.reg, a list page of 200 links in $scratch/list.html.
recording_manager() {
  local fetchwell=$1; shift
  mkdir "$scratch/manager" "$scratch/home"
  ln -s "$(realpath "$fetchwell")" "$scratch/manager/fetchwell"
  { printf '[Service]\r\nMode=record\r\nRecord=%s\r\n' "$scratch/record.txt"
    [ $# -eq 0 ] || printf '%s\r\n' "$@"; } > "$scratch/manager/FETCHWELL.INI"
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Fetchwell.exe]\r\n"Path"="%s"\r\n' \
    "$scratch/manager/fetchwell" > "$scratch/hive.reg"
  for i in $(seq -w 0 199); do
    printf '<a href="http://h.example/f%s.zip">f</a>\n' "$i"
  done > "$scratch/list.html"
  : > "$scratch/record.txt"
}

# The window runs in a process group of its own with its bus and the manager it started:
# all of them go (woken first, should a test have stopped them), and the manager by its
# path in case it left the group.
cleanup_window() {
  [ -z "$app" ] || kill -CONT -- "-$app" 2>/dev/null || true
  [ -z "$app" ] || kill -- "-$app" 2>/dev/null || true
  pkill -f "$scratch/manager/fetchwell" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}

fail() { echo "$1" >&2; cat "$scratch/run.log" >&2; exit 1; }

# start_window LINKFOLD ARG...: the window, with settings in $scratch/home, on the X
# server start_xvfb started; sets app to its process group and window to its X window.
start_window() {
  local linkfold=$1; shift
  HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_STATE_HOME=$scratch/home/.state \
    LINKFOLD_REGISTRY="$scratch/hive.reg" QT_QPA_PLATFORM=xcb \
    setsid dbus-run-session -- "$linkfold" "$@" >"$scratch/run.log" 2>&1 &
  app=$!
  wait_for 20 xdotool search --onlyvisible --name '^Linkfold \(Add-on' || fail "the window did not come up"
  window=$(xdotool search --onlyvisible --name '^Linkfold \(Add-on' | head -1)
}
