#!/usr/bin/env bash
# The lint checks: every C++ file formatted as .clang-format says, clang-tidy's checks
# of .clang-tidy passing on src/ and tools/, and the layer picture of
# docs/architecture.md matching the includes.
#
#   scripts/lint.sh [--fix] [BUILD_DIR]
#
# BUILD_DIR (default build/dev) is a built tree whose compile_commands.json clang-tidy
# reads; the generated headers of the forms must exist there. --fix formats the files
# in place instead of checking them, and runs nothing else.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
if [[ ${1:-} == --fix ]]; then
    fix=1
    shift
fi
build=${1:-build/dev}

mapfile -t sources < <(git ls-files -- '*.cpp' '*.h' | grep -v '^tests/data/')
if [[ $fix -eq 1 ]]; then
    clang-format -i "${sources[@]}"
    exit 0
fi

echo "== format"
clang-format --dry-run --Werror "${sources[@]}"

echo "== layers"
python3 scripts/check-layers.py

echo "== clang-tidy"
if [[ ! -f $build/compile_commands.json ]]; then
    echo "$0: $build/compile_commands.json is missing; build the tree first" >&2
    exit 1
fi
mapfile -t checked < <(git ls-files -- 'src/*.cpp' 'tools/*.cpp')
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! run-clang-tidy -p "$build" -j "$(nproc)" -quiet "${checked[@]/#/$PWD/}" >"$log" 2>&1; then
    grep -E 'warning:|error:' "$log" | sort -u >&2 || cat "$log" >&2
    echo "$0: clang-tidy found problems" >&2
    exit 1
fi
echo "clang-tidy: ${#checked[@]} files pass"
