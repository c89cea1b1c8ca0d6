#!/bin/sh
# Runs every benchmark of one or more benchmark programs, each in a process of its own (so that
# each memory peak, peak_rss_kib, belongs to that benchmark alone and not to an earlier, larger
# one), and prints one table: each figure of the program beside the best bare statement for
# the same rows, their ratio and the rows read.
#
#   bench/run_each.sh build/bench/bench_dataaccess build/bench/bench_charges [benchmark options]
#
# Options (words starting with "-") go to every program; a --benchmark_filter among them
# chooses the benchmarks. A figure and its bare statement are
# paired by name: the words Layer or Window stand for the program, Bare or Direct for the bare
# statement, the rest of the name and the arguments are the figure
# (BM_SaleList_Page_Layer/1 and BM_SaleList_Page_Bare/1 are the figure BM_SaleList_Page/1).
# A figure timed across threads (UseRealTime, the windows) is compared by its real time, the
# others by their CPU time. The lines of every benchmark go to standard error as they come. The exit status is 1 when a
# benchmark stopped with an error (such as a figure that read no rows).
# The last column judges each figure, "ok" or "over": a window's figure (Window in its name) by
# what the window adds to the bare statement, under 1 ms while the statement takes under 1 ms,
# else at most 1.5 times the statement; any other figure by its ratio, at most 1.5, and under
# 100 ms (unless the bare statement itself takes 100 ms or more: then by its ratio alone).
# A window's figure without its bare statement is judged by what can be judged (under 100 ms);
# any other figure without one (an import, a write's or a connection's cost) has nothing to be
# judged against and gets "-". Every figure must have read rows (a rows count of 0 is "over").
#   bench/run_each.sh --table lines.txt    (the table of benchmark lines saved before)
set -e
progs=""
opts=""
lines=""
if [ "$1" = "--table" ]; then
    lines="$2"
    shift 2
fi
for a in "$@"; do
    case "$a" in
    -*) opts="$opts $a" ;;
    *) progs="$progs $a" ;;
    esac
done
if [ -z "$progs" ] && [ -z "$lines" ]; then
    echo "usage: $0 bench_program... [benchmark options]" >&2
    exit 2
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
[ -z "$lines" ] || cat "$lines" > "$out"
for prog in $progs; do
    # shellcheck disable=SC2086
    for name in $("$prog" --benchmark_list_tests=true $opts); do
        # shellcheck disable=SC2086
        "$prog" $opts --benchmark_filter="^${name}\$" 2>/dev/null | grep '^BM_' | tee -a "$out" >&2 || true
    done
done
awk '
function figure(name,   n, i, parts, first, w, k, kept) {
    sub(/\/(real_time|manual_time)$/, "", name)
    n = split(name, parts, "/")
    k = split(parts[1], w, "_")
    first = ""
    for (i = 1; i <= k; ++i)
        if (w[i] != "Layer" && w[i] != "Window" && w[i] != "Bare" && w[i] != "Direct")
            first = first (first == "" ? "" : "_") w[i]
    for (i = 2; i <= n; ++i)
        first = first "/" parts[i]
    return first
}
function isBare(name) { return name ~ /(^BM_|_)(Bare|Direct)(_|\/|$)/ }
function isWindow(name) { return name ~ /(^BM_|_)Window(_|\/|$)/ }
# "ok" or "over" for figure f, as the head of this file says.
function verdict(f,   p, b, r) {
    if (f in err) return "over"
    if (!(f in prog)) return "-"
    if ((progRows[f] != "-" && progRows[f] + 0 <= 0) || ((f in bare) && bareRows[f] != "-" && bareRows[f] + 0 <= 0))
        return "over"
    p = prog[f]
    if (!(f in bare)) {
        if (!window[f]) return "-"
        return p < 100 ? "ok" : "over"
    }
    b = bare[f]
    r = b > 0 ? p / b : 0
    if (window[f]) {
        if (b < 1) return p - b < 1 ? "ok" : "over"
        return r <= 1.5 ? "ok" : "over"
    }
    return (r <= 1.5 && (p < 100 || b >= 100)) ? "ok" : "over"
}
function ms(value, unit) {
    if (unit == "ns") return value / 1e6
    if (unit == "us") return value / 1e3
    if (unit == "s") return value * 1e3
    return value
}
/^BM_/ {
    f = figure($1)
    if (!(f in seen)) { seen[f] = 1; order[++count] = f }
    if ($0 ~ /ERROR OCCURRED/) { err[f] = 1; failed = 1; next }
    # a figure timed across threads (UseRealTime) by its real time, others by their CPU time,
    # which other programs on the machine do not inflate
    t = ($1 ~ /\/(real_time|manual_time)$/) ? ms($2, $3) : ms($4, $5)
    rows = "-"
    for (i = 4; i <= NF; ++i)
        if ($i ~ /^rows=/) rows = substr($i, 6)
    if (isBare($1)) { bare[f] = t; bareRows[f] = rows }
    else { prog[f] = t; progRows[f] = rows; window[f] = isWindow($1) }
}
END {
    printf "%-52s %12s %12s %7s %9s %9s %7s\n", "figure", "program ms", "bare ms", "ratio", "rows", "bare rows", "judged"
    for (i = 1; i <= count; ++i) {
        f = order[i]
        p = (f in prog) ? sprintf("%.3f", prog[f]) : "-"
        b = (f in bare) ? sprintf("%.3f", bare[f]) : "-"
        r = ((f in prog) && (f in bare) && bare[f] > 0) ? sprintf("%.2f", prog[f] / bare[f]) : "-"
        if (f in err) r = "ERROR"
        printf "%-52s %12s %12s %7s %9s %9s %7s\n", f, p, b, r, (f in progRows) ? progRows[f] : "-", (f in bareRows) ? bareRows[f] : "-", verdict(f)
    }
    exit failed
}' "$out"
