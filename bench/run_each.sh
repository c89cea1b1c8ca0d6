#!/bin/sh
# Runs every benchmark of a benchmark program in a process of its own, so that each memory
# peak (peak_rss_kib) belongs to that benchmark alone and not to an earlier, larger one.
#   bench/run_each.sh build/bench/bench_dataaccess [more benchmark options]
set -e
prog="$1"
shift
for name in $("$prog" --benchmark_list_tests=true "$@"); do
    "$prog" --benchmark_filter="^${name}\$" "$@" 2>/dev/null | grep '^BM_'
done
