#!/usr/bin/env bash
# Builds Linkfold, checks its format, clang-tidy's checks and the layers, and runs
# every test; then builds and runs them once more under AddressSanitizer and
# UndefinedBehaviorSanitizer; last, builds the Debian package and checks it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

for preset in dev asan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  if [ "$preset" = dev ]; then
    echo "== lint"
    scripts/lint.sh build/dev
  fi
  echo "== $preset tests"
  ctest --preset "$preset"
done

echo "== package"
scripts/check-package.sh
