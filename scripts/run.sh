#!/usr/bin/env bash
# Builds Linkfold and starts its window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release

exec build/release/linkfold "$@"
