#!/usr/bin/env bash
# Builds Linkfold and shows what it finds in the sample page that comes with it:
# the rows of its URL list, host part, directory part and file name.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release

exec build/release/linkfold-extract --rows --base http://www.example.com/linkfold/ tests/data/sample-page.html
