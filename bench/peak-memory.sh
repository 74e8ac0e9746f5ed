#!/usr/bin/env bash
# The peak resident memory of linkfold-extract against the size of the page it reads, on
# pages whose links repeat densely, under both rules, printing the rows and printing every
# URL, and of the window's import into its list (bench/window-import, where the build has
# it): the goal is at most twice the page plus the text of its distinct rows (and 1.5
# times the page for the ordinary generated page of 1 GiB, under the web rules).
#
#   bench/peak-memory.sh BUILD_DIR [--large]
#
# The pages, written to a scratch folder under /tmp and deleted afterwards:
# - "dense": 40 MiB of "<li><a href=x.html>" lines, read against a default URL of 230
#   characters, so that each found URL is many times its value;
# - "one line": 200 MiB on a single line of links and srcsets, against the same base (the
#   classic rules stop at its first line, which is too long, and find nothing);
# - with --large, the ordinary 1 GiB page that bench/gen-html writes, under the web rules.
# BASELINE=OTHER_BUILD_DIR measures that build's linkfold-extract beside this one.
# Needs GNU time (/usr/bin/time).
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 || ( $# -eq 2 && $2 != --large ) ]]; then
    echo "Usage: $0 BUILD_DIR [--large]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
large=${2:-}
extract=$build/linkfold-extract
gen=$build/bench/gen-html
window=$build/bench/window-import
baseline=${BASELINE:+$(cd "$BASELINE" && pwd)/linkfold-extract}
for exe in "$extract" ${large:+"$gen"} ${baseline:+"$baseline"}; do
    if [[ ! -x $exe ]]; then
        echo "$0: $exe is missing; build the tree first" >&2
        exit 1
    fi
done
[[ -x /usr/bin/time ]] || { echo "$0: GNU time (/usr/bin/time) is missing" >&2; exit 1; }

work=$(mktemp -d /tmp/peak-memory.XXXXXX)
trap 'rm -rf "$work"' EXIT

base="http://www.example.com/$(printf 'directory%.0s' {1..22})/index.html" # 230 characters

# COUNT copies of TEXT into FILE, by doubling.
repeat() {
    local text=$1 count=$2 file=$3
    printf '%s' "$text" >"$work/unit"
    : >"$file"
    cp "$work/unit" "$work/block"
    while ((count > 0)); do
        if ((count & 1)); then cat "$work/block" >>"$file"; fi
        count=$((count >> 1))
        if ((count > 0)); then cat "$work/block" "$work/block" >"$work/block2" && mv "$work/block2" "$work/block"; fi
    done
    rm -f "$work/unit" "$work/block"
}

line='<li><a href=x.html>'$'\n'
repeat "$line" $((40 * 1024 * 1024 / ${#line})) "$work/dense.html"
links='<a href="p/page.html">p</a><img src=i/a.png srcset="i/a-1.png 1x, i/a-2.png 2x, i/a-3.png 3x">'
repeat "$links" $((200 * 1024 * 1024 / ${#links})) "$work/line.html"
if [[ -n $large ]]; then
    "$gen" 1024 "$work/large.html" 2>/dev/null
fi

peak_kb() {
    /usr/bin/time -f %M -o "$work/time.txt" "$@" >/dev/null 2>&1 || true
    tail -n 1 "$work/time.txt"
}

# The bytes of the distinct rows of a page under a rule (the newer build's rows).
rows_text() {
    "$extract" "$@" --rows 2>/dev/null | sort -u | wc -c
}

printf '%-10s %-8s %-6s %9s %12s %10s %7s %s\n' page rules output "page MiB" "rows' MiB" "goal MiB" \
    build "peak MiB (x page)"
measure() {
    local name=$1 file=$2 rules=$3 goal_factor=$4
    local page_kb=$(($(stat -c %s "$file") / 1024))
    local flags=(--base "$base")
    [[ $rules == classic ]] && flags+=(--classic)
    [[ $name == large ]] && flags=()
    local rows_kb=$(($(rows_text "${flags[@]}" "$file") / 1024))
    local outputs=(rows plain)
    [[ -x $window ]] && outputs+=(window)
    for output in "${outputs[@]}"; do
        local extra=()
        [[ $output == rows ]] && extra=(--rows)
        local goal_kb
        if [[ $goal_factor == 1.5 ]]; then
            goal_kb=$((page_kb * 3 / 2))
        else
            goal_kb=$((page_kb * 2 + rows_kb))
        fi
        for which in new ${baseline:+baseline}; do
            local exe=$extract
            [[ $which == baseline ]] && exe=$baseline
            if [[ $output == window ]]; then
                exe=$(dirname "$exe")/bench/window-import
                [[ -x $exe ]] || continue
            fi
            local kb
            kb=$(peak_kb "$exe" "${flags[@]}" "${extra[@]}" "$file")
            local mark=ok
            ((kb > goal_kb)) && mark=OVER
            printf '%-10s %-8s %-6s %9d %12.1f %10d %7s %6d (%.2f) %s\n' "$name" "$rules" "$output" \
                $((page_kb / 1024)) "$(bc -l <<<"$rows_kb / 1024")" $((goal_kb / 1024)) "$which" \
                $((kb / 1024)) "$(bc -l <<<"$kb / $page_kb")" "$mark"
        done
    done
}

for rules in web classic; do
    measure dense "$work/dense.html" "$rules" 2
    measure "one line" "$work/line.html" "$rules" 2
done
if [[ -n $large ]]; then
    measure large "$work/large.html" web 1.5
fi
