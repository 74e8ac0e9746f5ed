# shellcheck shell=bash
# Real pages: the HTML documentation installed under /usr/share/doc, as documents of a
# given size for measuring and comparing linkfold-extract. Sourced by bench/compare.sh
# and scripts/same-output.sh; needs bash.

# Prints every installed HTML manual page, one path a line, in path order.
list_real_pages() {
    find /usr/share/doc -type f \( -name '*.html' -o -name '*.htm' \) -size +0 | LC_ALL=C sort
}

# Writes to OUT every installed HTML manual page, concatenated in path order and
# repeated until BYTES is reached, and cut there.
write_real_pages() { # OUT, BYTES
    local out=$1 target=$2 pages p
    mapfile -t pages < <(list_real_pages)
    if [[ ${#pages[@]} -eq 0 ]]; then
        echo "$0: no HTML files under /usr/share/doc" >&2
        return 1
    fi
    : >"$out"
    while (($(stat -c %s "$out") < target)); do
        for p in "${pages[@]}"; do
            cat "$p" >>"$out"
            (($(stat -c %s "$out") < target)) || break
        done
    done
    truncate -s "$target" "$out"
}

# Writes to OUT, in the same way, only the pages that the classic rules read to their
# end: those without a NUL byte (where a line's text ends for them) and without a line
# of 4094 bytes or more (where they stop with "Line too long"). OUT stays empty when
# there are none.
write_classic_readable_pages() { # OUT, BYTES
    local out=$1 target=$2 pages p kept=()
    mapfile -t pages < <(list_real_pages)
    : >"$out"
    for p in "${pages[@]}"; do
        LC_ALL=C grep -qaP '\x00' "$p" && continue
        LC_ALL=C awk 'BEGIN { RS = "\r\n|\r|\n" } length($0) >= 4094 { long = 1; exit } END { exit long }' "$p" || continue
        kept+=("$p")
    done
    [[ ${#kept[@]} -gt 0 ]] || return 0
    while (($(stat -c %s "$out") < target)); do
        for p in "${kept[@]}"; do
            cat "$p" >>"$out"
            echo >>"$out" # a page without a last line end would lengthen the next one's first line
            (($(stat -c %s "$out") < target)) || break
        done
    done
    truncate -s "$target" "$out"
}
