#!/usr/bin/env bash
# Times linkfold-extract --rows on a generated 50 MB document beside wc -l on the
# same file, and measures the peak resident memory of linkfold-extract --rows.
#
#   bench/compare.sh BUILD_DIR [MEGABYTES]
#
# BUILD_DIR is a configured and built tree of this project (it needs linkfold-extract
# and bench/gen-html). MEGABYTES defaults to 50 (units of 2^20 bytes). Needs hyperfine
# and GNU time (/usr/bin/time); installs them with apt-get when missing and allowed.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "Usage: $0 BUILD_DIR [MEGABYTES]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
mb=${2:-50}
extract=$build/linkfold-extract
gen=$build/bench/gen-html
for exe in "$extract" "$gen"; do
    if [[ ! -x $exe ]]; then
        echo "$0: $exe is missing; build the tree first" >&2
        exit 1
    fi
done

need() { # command, Debian package
    command -v "$1" >/dev/null 2>&1 && return 0
    echo "$0: $1 is missing; installing package $2" >&2
    if [[ $(id -u) -eq 0 ]]; then apt-get install -y "$2" >/dev/null; else sudo apt-get install -y "$2" >/dev/null; fi
}
need hyperfine hyperfine
[[ -x /usr/bin/time ]] || need /usr/bin/time time

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
doc=$work/doc.html
"$gen" "$mb" "$doc"
bytes=$(stat -c %s "$doc")

# Both commands in one run, without a shell in between; their output goes to /dev/null.
hyperfine --shell=none --warmup 3 --runs 15 --output=null \
    --export-csv "$work/times.csv" \
    -n "wc -l" "wc -l $doc" \
    -n "linkfold-extract --rows" "$extract --rows $doc"

# command,mean,stddev,median,user,system,min,max (seconds)
read -r wc_mean wc_median < <(awk -F, '$1 == "wc -l" { print $2, $4 }' "$work/times.csv")
read -r lf_mean lf_median < <(awk -F, '$1 == "linkfold-extract --rows" { print $2, $4 }' "$work/times.csv")

# Peak resident set size of one run, in kB.
/usr/bin/time -v -o "$work/time.txt" "$extract" --rows "$doc" >/dev/null
rss_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")

awk -v bytes="$bytes" -v wcm="$wc_mean" -v wcd="$wc_median" -v lfm="$lf_mean" -v lfd="$lf_median" \
    -v rss="$rss_kb" 'BEGIN {
    printf "\ndocument:                 %.1f MB (%d bytes)\n", bytes / 1e6, bytes
    printf "wc -l:                    mean %7.1f ms, median %7.1f ms\n", wcm * 1000, wcd * 1000
    printf "linkfold-extract --rows:  mean %7.1f ms, median %7.1f ms\n", lfm * 1000, lfd * 1000
    printf "ratio (means):            %.2fx the time of wc -l\n", lfm / wcm
    printf "peak resident memory:     %.1f MB = %.2fx the document size\n", rss * 1024 / 1e6, rss * 1024 / bytes
}'
