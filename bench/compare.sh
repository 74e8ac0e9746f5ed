#!/usr/bin/env bash
# Times linkfold-extract --rows under the web rules and under the classic rules beside
# wc -l and pup ('a attr{href}', a Go HTML parser) on the same files, all four in one
# hyperfine run per file; then the peak resident memory of each against the file's size,
# the in-process rate of the web reader on one core (bench_web, Google Benchmark), and the
# window's import of the generated page (bench_list, when it is built).
#
#   bench/compare.sh BUILD_DIR [MEGABYTES]
#
# The files: a generated document of MEGABYTES (default 50, units of 2^20 bytes; as
# gen-html writes it: windows-1252 declared, CR LF line ends) and "real pages", the HTML
# documentation installed under /usr/share/doc concatenated, in path order and repeated,
# to the same size; and, as the classic rules stop at a page's first NUL byte or line of
# 4094 bytes or more, the same made only of the pages they read to the end. BUILD_DIR is a configured and built tree of this project (it needs
# linkfold-extract, bench/gen-html and bench/bench_web). The times are of whole processes,
# so a loaded machine shows in them; the ratios of one run compare like with like. RUNS
# sets hyperfine's runs per command (default 10). BASELINE=OTHER_BUILD_DIR also times that
# build's linkfold-extract beside this one, in rounds whose order is swapped each time,
# and reports each rule's median time and peak against it. Needs hyperfine, pup and GNU time
# (/usr/bin/time); installs them with apt-get when missing and allowed.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "Usage: $0 BUILD_DIR [MEGABYTES]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
mb=${2:-50}
runs=${RUNS:-10}
extract=$build/linkfold-extract
baseline=${BASELINE:+$(cd "$BASELINE" && pwd)/linkfold-extract}
if [[ -n $baseline && ! -x $baseline ]]; then
    echo "$0: $baseline is missing" >&2
    exit 1
fi
gen=$build/bench/gen-html
inproc=$build/bench/bench_web
for exe in "$extract" "$gen" "$inproc"; do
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
need pup pup
[[ -x /usr/bin/time ]] || need /usr/bin/time time

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

generated=$work/generated.html
"$gen" "$mb" "$generated" 2>/dev/null

# Real pages: every installed HTML manual page, concatenated until the size is reached and
# cut there, so that both files are the same size; and the same made only of the pages
# the classic rules read to their end.
# shellcheck source=bench/real-pages.sh
source "$(dirname "${BASH_SOURCE[0]}")/real-pages.sh"
target=$((mb * 1024 * 1024))
real=$work/real-pages.html
write_real_pages "$real" "$target"
readable=$work/real-pages-classic.html
write_classic_readable_pages "$readable" "$target"

# Peak resident set size of one run, in kB.
peak_kb() {
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null
    awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt"
}

mean_of() { # csv, command name
    awk -F, -v n="$2" '$1 == n { print $2 }' "$1"
}

report=$work/report.txt
compare_file() { # label, file
    local label=$1 doc=$2 csv=$work/times-$1.csv
    local bytes
    bytes=$(stat -c %s "$doc")
    hyperfine --shell=none --warmup 2 --runs "$runs" --output=null --style=basic \
        --export-csv "$csv" \
        -n "wc -l" "wc -l $doc" \
        -n "web --rows" "$extract --rows $doc" \
        -n "classic --rows" "$extract --classic --rows $doc" \
        -n "pup" "pup -f $doc a attr{href}" >&2

    local wc web classic pupt
    wc=$(mean_of "$csv" "wc -l")
    web=$(mean_of "$csv" "web --rows")
    classic=$(mean_of "$csv" "classic --rows")
    pupt=$(mean_of "$csv" "pup")
    local web_kb classic_kb pup_kb
    web_kb=$(peak_kb "$extract" --rows "$doc")
    classic_kb=$(peak_kb "$extract" --classic --rows "$doc")
    pup_kb=$(peak_kb pup -f "$doc" 'a attr{href}')
    local web_rows classic_rows pup_rows
    web_rows=$("$extract" --rows "$doc" | wc -l)
    classic_rows=$("$extract" --classic --rows "$doc" | wc -l)
    pup_rows=$(pup -f "$doc" 'a attr{href}' | wc -l)

    awk -v label="$label" -v bytes="$bytes" -v wc="$wc" -v web="$web" -v classic="$classic" -v pupt="$pupt" \
        -v wkb="$web_kb" -v ckb="$classic_kb" -v pkb="$pup_kb" \
        -v wr="$web_rows" -v cr="$classic_rows" -v pr="$pup_rows" 'BEGIN {
        printf "\n%s: %.1f MB (%d bytes)\n", label, bytes / 1e6, bytes
        printf "  %-16s %9s %9s %9s %10s %10s\n", "", "mean ms", "x wc -l", "x pup", "peak MB", "x file"
        printf "  %-16s %9.1f %9.2f %9.3f\n", "wc -l", wc * 1000, 1, wc / pupt
        printf "  %-16s %9.1f %9.2f %9.3f %10.1f %10.2f   %d rows\n", "web --rows", web * 1000, web / wc, web / pupt, wkb * 1024 / 1e6, wkb * 1024 / bytes, wr
        printf "  %-16s %9.1f %9.2f %9.3f %10.1f %10.2f   %d rows\n", "classic --rows", classic * 1000, classic / wc, classic / pupt, ckb * 1024 / 1e6, ckb * 1024 / bytes, cr
        printf "  %-16s %9.1f %9.2f %9.3f %10.1f %10.2f   %d hrefs\n", "pup", pupt * 1000, pupt / wc, 1, pkb * 1024 / 1e6, pkb * 1024 / bytes, pr
        printf "  goals of web --rows: <= 5 x wc -l %s, <= 0.05 x pup %s, peak <= 1.5 x file %s\n",
            web <= 5 * wc ? "met" : "MISSED", web <= 0.05 * pupt ? "met" : "MISSED", wkb * 1024 <= 1.5 * bytes ? "met" : "MISSED"
        printf "  goals of classic --rows: <= 6 x wc -l %s, <= 0.05 x pup %s, peak <= 2 x file %s\n",
            classic <= 6 * wc ? "met" : "MISSED", classic <= 0.05 * pupt ? "met" : "MISSED", ckb * 1024 <= 2 * bytes ? "met" : "MISSED"
    }' >>"$report"
    [[ -n $baseline ]] && compare_baseline "$doc"
    return 0
}

# The baseline's two rules beside this build's: rounds of runs with the two builds' order
# swapped each round, as a machine that drifts would favour whichever ran first; medians,
# which a few slow runs do not move.
compare_baseline() { # file
    local doc=$1 rule round
    for rule in "--rows" "--classic --rows"; do
        for round in 1 2 3 4 5 6; do
            local pair=(-n new "$extract $rule $doc" -n baseline "$baseline $rule $doc")
            if ((round % 2 == 0)); then pair=(-n baseline "$baseline $rule $doc" -n new "$extract $rule $doc"); fi
            hyperfine --shell=none --warmup 1 --runs $(((runs + 5) / 6)) --output=null --style=none \
                --export-json "$work/side-$round.json" "${pair[@]}" >/dev/null
        done
        local new_kb base_kb
        # shellcheck disable=SC2086 # the rule is two words or one
        new_kb=$(peak_kb "$extract" $rule "$doc")
        # shellcheck disable=SC2086
        base_kb=$(peak_kb "$baseline" $rule "$doc")
        python3 - "$work" "$rule" "$new_kb" "$base_kb" <<'PY' >>"$report"
import glob, json, statistics, sys
work, rule, new_kb, base_kb = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
times = {"new": [], "baseline": []}
for path in glob.glob(work + "/side-*.json"):
    for result in json.load(open(path))["results"]:
        times[result["command"]] += result["times"]
new, base = (statistics.median(times[k]) for k in ("new", "baseline"))
name = "web --rows" if rule == "--rows" else "classic --rows"
print(f"  {name:<16} median {new * 1000:.1f} ms, baseline {base * 1000:.1f} ms ({len(times['new'])} runs each, "
      f"interleaved): {(new / base - 1) * 100:+.1f} % time; peak {(new_kb / base_kb - 1) * 100:+.1f} %")
PY
        rm -f "$work"/side-*.json
    done
}

compare_file "generated page" "$generated"
compare_file "real pages" "$real"
if [[ -s $readable ]]; then
    compare_file "real pages the classic rules read whole" "$readable"
fi

# In-process, one thread pinned to one core: the decoding and the reader together.
cpu=$(taskset -pc $$ | awk -F': ' '{ split($2, a, /[,-]/); print a[1] }')
LINKFOLD_BENCH_FILE=$real taskset -c "$cpu" "$inproc" \
    --benchmark_filter='BM_WebRead/form:0|BM_WebReadFile' --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$work/inproc.csv"
{
    printf "\nin-process on one core (the web reader from the page's bytes into a counting sink), median of 3:\n"
    awk -F, '$1 ~ /_median"?$/ {
        name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
        # name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...
        rate = $6 / 1e6
        what = (name == "BM_WebRead/form:0") ? "generated page" : "real pages"
        verdict = (rate >= 400) ? "met" : "MISSED"
        printf "  %-22s %8.1f MB/s   goal >= 400 MB/s %s\n", what, rate, verdict
    }' "$work/inproc.csv"
} >>"$report"

# The window: the open dialog's Ok to the sorted list, the generated 50 MB page, under each rule.
if [[ -x $build/bench/bench_list ]]; then
    QT_QPA_PLATFORM=offscreen "$build/bench/bench_list" --benchmark_filter='BM_ImportCommand' \
        --benchmark_format=csv 2>/dev/null >"$work/window.csv" || true
    {
        printf "\nthe window's import, Ok to sorted list (bench_list, 50 MB generated page, 3 runs):\n"
        awk -F, '$1 ~ /BM_ImportCommand/ {
            name = $1; gsub(/"/, "", name)
            web = (name ~ /classic:0/)
            verdict = web ? (($3 <= 500) ? "   goal < 500 ms met" : "   goal < 500 ms MISSED") \
                          : (($3 <= 250) ? "   goal < 250 ms met" : "   goal < 250 ms MISSED")
            printf "  %-16s %8.1f ms%s\n", web ? "web rules" : "classic rules", $3, verdict
        }' "$work/window.csv"
    } >>"$report"
fi

cat "$report"
