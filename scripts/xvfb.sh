# shellcheck shell=bash
# Sourced by the scripts that drive a window on an X server of their own
# (scripts/check-package.sh, tests/host/*-xvfb.sh).

# wait_for SECONDS COMMAND...: until the command succeeds; false when the time is up.
wait_for() {
  local end=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}

# start_xvfb FOLDER: starts Xvfb on the first free display, which it picks itself and
# writes to descriptor 3 once it serves it, sets xvfb to its process and exports
# DISPLAY. When it does not start, says why (its own messages) and exits 1.
start_xvfb() {
  local folder=$1
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$folder/display" >/dev/null 2>"$folder/xvfb.log" &
  xvfb=$!
  # shellcheck disable=SC2317 # called through wait_for
  xvfb_ready() { grep -q '^[0-9][0-9]*$' "$folder/display" || ! kill -0 "$xvfb"; }
  if ! wait_for 20 xvfb_ready || ! grep -q '^[0-9][0-9]*$' "$folder/display"; then
    echo "the X server (Xvfb) did not start:" >&2
    cat "$folder/xvfb.log" >&2
    exit 1
  fi
  DISPLAY=:$(cat "$folder/display")
  export DISPLAY
}
