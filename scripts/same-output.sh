#!/usr/bin/env bash
# Runs linkfold-extract of two build trees on the same arguments and inputs and compares
# everything each run gives: standard output, standard error and exit status. Prints one
# line per case that differs (mode | options | input) and a closing count; the exit
# status is 0 only when nothing differs.
#
#   scripts/same-output.sh OLD_BUILD_DIR NEW_BUILD_DIR
#
# Each BUILD_DIR is a built tree with linkfold-extract (OLD_BUILD_DIR also with
# bench/gen-html). The cases: every mode and option of linkfold-extract under the web and
# the classic rules, on the files in tests/data, on a 50 MB generated page, on 50 MB of
# real pages (bench/real-pages.sh), on small edge files written here, and every installed
# HTML manual page under /usr/share/doc alone (plain and --rows). The cases run in
# parallel on the cores CPUS lists (default 0-9); the large documents are also read on
# one core and on three, as the reading is cut into parts by the number of cores.
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "Usage: $0 OLD_BUILD_DIR NEW_BUILD_DIR" >&2
    exit 2
fi
old=$(cd "$1" && pwd)/linkfold-extract
new=$(cd "$2" && pwd)/linkfold-extract
gen=$(dirname "$old")/bench/gen-html
for exe in "$old" "$new" "$gen"; do
    if [[ ! -x $exe ]]; then
        echo "$0: $exe is missing; build the tree first" >&2
        exit 1
    fi
done
repo=$(cd "$(dirname "$0")/.." && pwd)
cpus=${CPUS:-0-9}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cases=$work/cases     # one case a line, as shell words: mode, input, how, cores, options...
results=$work/results # one line a case: "same" or the difference
mkdir "$work/edge" "$work/runs"
: >"$cases"
: >"$results"

# The cores of the set, one a word.
# shellcheck disable=SC2016 # the awk program's own variables
read -ra allowed <<<"$(taskset -c "$cpus" awk '/^Cpus_allowed_list/ {
    n = split($2, parts, ",")
    for (i = 1; i <= n; i++) {
        if (split(parts[i], r, "-") == 1) r[2] = r[1]
        for (c = r[1]; c <= r[2]; c++) printf "%d ", c
    }
}' /proc/self/status)"
one_core=${allowed[0]}
three_cores=$(
    IFS=,
    echo "${allowed[*]:0:3}"
)

# Case lines. HOW is file (the input as the last argument), stdin (redirected from the
# file), pipe (standard input a pipe), dash and dash-pipe (the same with "-" as FILE), or
# none (no input; standard input /dev/null); "+merged" puts standard error into standard
# output, so that their order is compared too. CORES is a taskset list, or - for all.
add() { # mode, input, how, cores, options...
    local line
    printf -v line '%q ' "$@"
    printf '%s\n' "$line" >>"$cases"
}

# Every mode and option that reads a document, under both rules, the input given as FILE.
document_cases() { # input
    local f=$1 rule base
    local -a rules
    for rule in web classic; do
        rules=()
        [[ $rule == classic ]] && rules=(--classic)
        add "$rule plain" "$f" file - "${rules[@]}"
        add "$rule rows" "$f" file - "${rules[@]}" --rows
        for base in http://h.example/dir/ file:///home/user/docs/ 'http://[bad/' 'no scheme'; do
            add "$rule base" "$f" file - "${rules[@]}" --base "$base"
            add "$rule base rows" "$f" file - "${rules[@]}" --base "$base" --rows
        done
        add "$rule base=" "$f" file - "${rules[@]}" --base=http://h.example/dir/page.html
        add "$rule label=" "$f" file - "${rules[@]}" "--label=A HREF"
        add "$rule labels" "$f" file - "${rules[@]}" --label "a href" --label "IMG SRC" --label "LINK HREF"
        add "$rule labels rows" "$f" file - "${rules[@]}" --label "A HREF" --label "img src" --rows \
            --base http://h.example/dir/
    done
    local lab
    for lab in "A HREF" "IMG SRCSET" "STYLE URL" "META REFRESH" "VIDEO POSTER" "SOURCE SRCSET" \
        "IMG DATA-SRC" "OBJECT DATA" "FORM ACTION" "TD BACKGROUND"; do
        add "web label" "$f" file - --label "$lab"
    done
    add "web label rows" "$f" file - --label "IMG SRCSET" --label "STYLE URL" --rows
    add "web bad label" "$f" file - --label "OBJECT CLASSID DATA"
    add "web bad label" "$f" file - --label "A HREF" --label NOPE
    for lab in HREF SRC "OBJECT CLASSID DATA" "OBJECT CLASSID,CODEBASE,DATA" "META URL" "IMG SRCSET" \
        "BODY BACKGROUND" "A"; do
        add "classic label" "$f" file - --classic --label "$lab"
    done
    add "classic label rows" "$f" file - --classic --label HREF --label "OBJECT CLASSID DATA" --rows
    add "classic after label" "$f" file - --label HREF --label "NO SUCH" --classic
}

# The ways of giving a document: standard input redirected, a pipe, "-", "--".
input_cases() { # input
    local f=$1 rule how
    local -a rules
    for rule in web classic; do
        rules=()
        [[ $rule == classic ]] && rules=(--classic)
        for how in stdin pipe dash dash-pipe; do
            add "$rule plain" "$f" "$how" - "${rules[@]}"
            add "$rule rows" "$f" "$how" - "${rules[@]}" --rows
        done
        add "$rule --" "$f" file - "${rules[@]}" --rows --
    done
}

# Plain output and rows under both rules, the large documents also on fewer cores.
reading_cases() { # input, cores
    add "web plain" "$1" file "$2"
    add "web rows" "$1" file "$2" --rows
    add "classic plain" "$1" file "$2" --classic
    add "classic rows" "$1" file "$2" --classic --rows
}

# The documents this script writes: each a page of links of every kind, given in a way
# that the readers must handle.
links_page() { # charset
    cat <<EOF
<!DOCTYPE html>
<html><head><meta charset="$1"><title>Links</title>
<base href="http://base.example/sub/">
<link rel=stylesheet href="style.css"><link rel=icon href=/favicon.ico>
<meta http-equiv="refresh" content="5; url=/next.html">
<style>body { background: url("bg.png") } @import url(more.css); p { background:url( 'p.gif' ) }</style>
</head><body background="body.jpg">
<a href="Docs/Manual.PDF">m</a> <A HREF='/Abs/Path.html#frag'>a</A> <a href=#top>top</a>
<a href="mailto:someone@h.example">mail</a> <a href="news:comp.lang.misc">news</a>
<a href="javascript:void(0)">js</a> <a href="ftp://ftp.example/pub/file.tar.gz">ftp</a>
<a href="https://h.example/q?a=1&amp;b=2&copy">q</a> <a href="//other.example/x">proto</a>
<a href="  spaced.html  ">s</a> <a href="t&#x61;b	x.html">tab</a> <a href="line
break.html">nl</a>
<a href="HTTP://Upper.Example:80/Path/../Up/./file.HTML">up</a> <a href="http://[::1]:8080/v6">v6</a>
<a href="file:///C:/dir/file.txt">f</a> <a href="data:text/plain,x">d</a> <a href="">empty</a> <a>none</a>
<img src="img/a.png" srcset="a-1x.png 1x, a-2x.png 2x" data-src="lazy.png" data-srcset="l1.png 1x,l2.png 2x">
<picture><source srcset="s.webp 100w, s2.webp 200w" data-srcset="ds.webp"><source src="s.mp4"></picture>
<video src="v.mp4" poster="p.jpg"><track src="t.vtt"></video><audio src="a.ogg"></audio>
<object classid="clsid:1234" codebase="cb/" data="obj.swf" name="n" usemap="#map"></object>
<embed src="e.swf"><bgsound src="s.mid"><isindex action="/search">
<iframe src="frame.html"></iframe><frame src="f2.html">
<form action="/post" target="_top"><input type=image src="btn.png" formaction="/alt">
<button formaction="/btn">b</button></form>
<table background="tbg.gif"><tr><td background="td.gif">x</td><th background="th.gif">y</th></tr></table>
<map name="map"><area href="area.html"></map><script src="s.js"></script>
<a href="DUP.html">1</a><a href="dup.html">2</a><a href="Docs/Manual.PDF">again</a>
<!-- <a href="commented.html"> --> <a href="after-comment.html">c</a>
<script>var s = '<a href="in-script.html">';</script>
<textarea><a href="in-textarea.html"></textarea>
<a href="caf&eacute;.html">e</a> <a href="&#233;&#x20AC;.html">e2</a> <a href="ümlaut/ä.html">u</a>
<p style="background-image: url(inline.png)">
<base href="http://late.example/">
<a href="after-base.html">late</a>
<a href="x.html" <a href='unclosed.html>bad quote</a>
</body></html>
EOF
}

edge=$work/edge
links_page utf-8 >"$edge/links.html"
sed 's/$/\r/' "$edge/links.html" >"$edge/crlf.html"
tr '\n' '\r' <"$edge/links.html" >"$edge/cr-only.html"
{
    printf '\xff\xfe'
    links_page utf-8 | iconv -f UTF-8 -t UTF-16LE
} >"$edge/utf-16le-bom.html"
{
    printf '\xfe\xff'
    links_page utf-8 | iconv -f UTF-8 -t UTF-16BE
} >"$edge/utf-16be-bom.html"
{
    printf '\xef\xbb\xbf'
    links_page windows-1252
} >"$edge/utf-8-bom.html"
links_page windows-1252 | iconv -f UTF-8 -t WINDOWS-1252 >"$edge/windows-1252.html"
{
    printf '<meta charset=utf-8><a href="bad\xff\xc3(.html">b</a><a href="ok\xc3\xa9.html">o</a>\n'
    links_page utf-8
} >"$edge/bad-utf-8.html"
{
    printf '<a href="before-nul.html">b</a>\n<a href="on-the-line.html">x\0</a><a href="after-nul-same-line.html">\n'
    links_page utf-8
} >"$edge/nul.html"
long_line() { # length: one line of that many characters, holding a link
    local head='<a href="in-the-long-line.html">l</a>'
    printf '%s' "$head"
    head -c $(($1 - ${#head})) /dev/zero | tr '\0' x
}
for n in 5000 4093 4094; do
    {
        printf '<a href="before-the-long-line.html">b</a>\n'
        long_line "$n"
        printf '\n<a href="after-the-long-line.html">a</a>\n'
    } >"$edge/line-$n.html"
done
{
    printf '<a href="before.html">b</a>\r\n'
    long_line 4093
    printf '\r\n<a href="after.html">a</a>\r\n'
} >"$edge/crlf-line-4093.html"
: >"$edge/empty.html"
printf '<a href="first.html">f</a>\n<a href="last.html">l</a>' >"$edge/no-last-line-end.html"
printf '<a href="no-end-of-tag.html' >"$edge/cut-in-a-tag.html"

# The large documents: one generated page (windows-1252 declared, CR LF), the real
# pages, and the real pages that the classic rules read whole; and cuts of them at sizes
# that end within a line.
# shellcheck source=bench/real-pages.sh
source "$repo/bench/real-pages.sh"
size=$((50 * 1024 * 1024))
generated=$work/generated.html
"$gen" 50 "$generated" >/dev/null 2>&1
real=$work/real-pages.html
write_real_pages "$real" "$size"
readable=$work/real-pages-classic.html
write_classic_readable_pages "$readable" "$size"
head -c $((3 * 1024 * 1024 + 1)) "$generated" >"$edge/generated-cut.html"
head -c $((1024 * 1024 + 7)) "$real" >"$edge/real-pages-cut.html"

# The cases. The large documents come first, as they take longest.
large=("$generated" "$real")
[[ -s $readable ]] && large+=("$readable")
for f in "${large[@]}"; do
    document_cases "$f"
    reading_cases "$f" "$one_core"
    reading_cases "$f" "$three_cores"
done
input_cases "$generated"
input_cases "$repo/tests/data/sample-page.html"
input_cases "$edge/empty.html"
while IFS= read -r -d '' f; do
    document_cases "$f"
done < <(find "$repo/tests/data" "$edge" -type f -print0 | LC_ALL=C sort -z)
while IFS= read -r f; do
    reading_cases "$f" -
done < <(list_real_pages)

# No document: a missing one, a folder, empty standard input, and every usage error.
missing=$work/no-such-file.html
for rule in web classic; do
    rules=()
    [[ $rule == classic ]] && rules=(--classic)
    add "$rule missing file" "$missing" file - "${rules[@]}"
    add "$rule missing file rows" "$missing" file - "${rules[@]}" --rows
    add "$rule folder" "$repo/tests/data" file - "${rules[@]}" --rows
    add "$rule no input" "" none - "${rules[@]}"
    add "$rule no input rows" "" none - "${rules[@]}" --rows
    add "$rule two files" "" none - "${rules[@]}" a.html b.html
    add "$rule -- two files" "" none - "${rules[@]}" -- a.html b.html
    add "$rule unknown option" "" none - "${rules[@]}" --bogus
    add "$rule base without URL" "" none - "${rules[@]}" --base
    add "$rule label without label" "" none - "${rules[@]}" --label
done
add "help" "" none - --help
add "help" "" none - --rows --help
add "web bad label" "$repo/tests/data/sample-page.html" file - --label "NO SUCH"
add "split with an option" "" none - --rows --split http://h.example/
add "resolve with an option" "" none - --classic --resolve http://h.example/ a
add "split without URL" "" none - --split
add "resolve without base" "" none - --resolve
add "resolve without URL" "" none - --resolve http://h.example/

split_urls=(http://h.example/dir/file.html "https://user:pw@H.Example:8080/a/b/c.tar.gz?x=1#f"
    ftp://ftp.example/pub/ "file:///C:/dir/file.txt" file:///home/user/ mailto:someone@h.example
    news:comp.lang.misc relative/path.png /abs/path.png "" http://h.example http://h.example/
    "HTTP://UPPER.EXAMPLE/Path/File.PDF" "http://h.example/dir/?q=a/b" "http://h.example/a#b/c"
    'http://h.example\dir\file.txt' "  http://h.example/spaced  " "http://ü.example/ä.html")
add "split" "" none - --split "${split_urls[@]}"
for u in "${split_urls[@]}"; do
    add "split one" "" none - --split "$u"
done

resolve_urls=(../img/a.png "?p=2#top" "#frag" //other.example/x /abs "" "  spaced  " 'back\slash\x'
    "http://[::1" "http://ex ample.com/" "http://1.2.3.4.5/" "http://0x7f.1/" "HTTP://Ü.example/ä?ö#ü"
    "https://xn--nxasmq6b.example/" "javascript:alert(1)" "file:///c|/x" "mailto:a@b" "http://h.example:65536/"
    "http://%41.example/" "http://h.example/a/%2e%2E/b" "t	a
b.html" "https://h.example/../../x")
for base in http://h.example/dir/page.html "" file:///home/user/docs/ "https://user@h.example:444/a/b?q#f" \
    "mailto:x@y" "http://[bad/"; do
    add "resolve" "" none - --resolve "$base" "${resolve_urls[@]}"
    add "resolve" "" none+merged - --resolve "$base" "${resolve_urls[@]}"
done
for f in "$edge/line-5000.html" "$edge/nul.html" "$missing"; do
    add "classic merged" "$f" file+merged - --classic
    add "classic merged rows" "$f" file+merged - --classic --rows
done

# One run of EXE as the case says, its outputs into PREFIX.out, .err and .status.
run_one() { # exe, prefix, input, how, cores, options...
    local exe=$1 prefix=$2 input=$3 how=$4 cores=$5 status=0
    shift 5
    local -a cmd=(timeout 600)
    [[ $cores == - ]] || cmd+=(taskset -c "$cores")
    cmd+=("$exe" "$@")
    exec 3>"$prefix.out"
    if [[ $how == *+merged ]]; then
        exec 4>&3
        : >"$prefix.err"
    else
        exec 4>"$prefix.err"
    fi
    {
        case ${how%+merged} in
            file) "${cmd[@]}" "$input" </dev/null ;;
            stdin) "${cmd[@]}" <"$input" ;;
            pipe) "${cmd[@]}" < <(cat "$input") ;;
            dash) "${cmd[@]}" - <"$input" ;;
            dash-pipe) "${cmd[@]}" - < <(cat "$input") ;;
            none) "${cmd[@]}" </dev/null ;;
        esac
    } >&3 2>&4 || status=$?
    exec 3>&- 4>&-
    echo "$status" >"$prefix.status"
}

# One case: both runs, and "same" or the difference into the results.
run_case() { # case line
    eval "set -- $1"
    local mode=$1 input=$2 how=$3 cores=$4
    shift 4
    local dir
    dir=$(mktemp -d "$work/runs/case.XXXXXX")
    : >"$dir/old.err"
    : >"$dir/new.err"
    run_one "$old" "$dir/old" "$input" "$how" "$cores" "$@"
    run_one "$new" "$dir/new" "$input" "$how" "$cores" "$@"
    local what="" stream
    for stream in out:stdout err:stderr status:status; do
        cmp -s "$dir/old.${stream%:*}" "$dir/new.${stream%:*}" || what+=", ${stream#*:}"
    done
    rm -rf "$dir"
    if [[ -z $what ]]; then
        echo same >>"$results"
        return
    fi
    local options="" where
    [[ $# -eq 0 ]] || printf -v options '%q ' "$@"
    [[ $cores == - ]] || options="(cores $cores) $options"
    where=${input#"$work"/}
    where=${where#"$repo"/}
    case ${how%+merged} in
        stdin) where+=" on standard input" ;;
        pipe) where+=" through a pipe" ;;
        dash) where+=" as - on standard input" ;;
        dash-pipe) where+=" as - through a pipe" ;;
        none) where="no input" ;;
    esac
    [[ $how != *+merged ]] || where+=", standard error into standard output"
    echo "differ: $mode | ${options% } | $where (${what#, })" >>"$results"
}

export old new work repo results
export -f run_one run_case
# shellcheck disable=SC2016 # expanded by the shell xargs starts
taskset -c "$cpus" xargs -d '\n' -n 1 -P "${#allowed[@]}" \
    bash -c 'set -euo pipefail; run_case "$1"' run_case <"$cases"

compared=$(wc -l <"$results")
expected=$(wc -l <"$cases")
if [[ $compared -ne $expected ]]; then
    echo "$0: $expected cases, but $compared results" >&2
    exit 1
fi
differ=$(grep -c '^differ' "$results" || true)
grep '^differ' "$results" | LC_ALL=C sort || true
echo "$compared compared, $differ differ"
[[ $differ -eq 0 ]]
