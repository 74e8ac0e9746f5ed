#!/usr/bin/env bash
# linkfold-extract reading a page that another process cuts short part-way, under both
# rules and at three points of the read: the error and exit status 1, never a signal.
# Usage: changed-while-read.sh LINKFOLD-EXTRACT
set -euo pipefail
extract=$1
cut=$(dirname "$0")/../support/cut-when-opened.py
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for rules in --classic ''; do
  for fraction in 0.05 0.2 0.5; do
    # A page large enough that the cut lands well before the read could end.
    head -c 64M < <(yes '<li><a href="http://h.example/dir/file.html">file</a> <img src=i.png>') > "$scratch/page.html"
    # The reader waits, stopped, until the watch is set, so that its open is seen.
    bash -c 'kill -STOP $$; exec "$@"' _ "$extract" $rules "$scratch/page.html" \
      >/dev/null 2>"$scratch/err" &
    reader=$!
    "$cut" "$scratch/page.html" "$fraction" "$reader" >"$scratch/cut.log" &
    watcher=$!
    until grep -q watching "$scratch/cut.log"; do sleep 0.02; done
    kill -CONT "$reader"
    status=0
    wait "$reader" || status=$?
    wait "$watcher" || { echo "the page was not cut (${rules:-web}, $fraction)" >&2; exit 1; }
    if [ "$status" -ne 1 ] || ! grep -qx "$scratch/page.html changed while it was read" "$scratch/err"; then
      echo "cut at $fraction under ${rules:-the web rules}: exit status $status, and:" >&2
      cat "$scratch/err" >&2
      exit 1
    fi
    echo "${rules:-web} cut at $fraction: exit 1, $(cat "$scratch/err")"
  done
done
