#!/usr/bin/env bash
# Builds Linkfold and starts its window. Linkfold finds the reference download
# manager of this build through the hive the build writes, and starts it at the first
# send: the manager opens its window and downloads what it is sent through aria2
# (installed with the other packages) into build/release/downloads/; every request it
# takes is also recorded in build/release/fetchwell-requests.txt.
# Without a session bus (a bare X session, say) Linkfold gets one of its own; the
# manager then lives on that bus and ends with it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release

export LINKFOLD_REGISTRY="$PWD/build/release/fetchwell.reg"
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
  exec dbus-run-session -- build/release/linkfold "$@"
fi
exec build/release/linkfold "$@"
