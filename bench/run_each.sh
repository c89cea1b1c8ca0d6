#!/bin/sh
# Runs every benchmark of one or more benchmark programs, each in a process of its own (so that
# each memory peak, peak_rss_kib, belongs to that benchmark alone and not to an earlier, larger
# one), and prints one table: each figure of the program beside the plain way of doing the same
# work, their ratio and the rows read.
#
#   bench/run_each.sh build/bench/bench_dataaccess build/bench/bench_charges [benchmark options]
#
# Options (words starting with "-") go to every program; a --benchmark_filter among them
# chooses the benchmarks. The lines of every benchmark go to standard error as they come.
# The launch benchmarks (bench_startup) and bench_xmlguard start a GUI application: without a display,
# run the script under one (xvfb-run -a bench/run_each.sh ...), or they fail for want of it.
#
# Which benchmark is compared with which is written out in the table of pairs below: the
# program's benchmark, the plain one it is set beside, and how it is judged. A name without
# arguments pairs every argument of the program's benchmark with the same argument of the
# plain one (BM_SaleList_Page_Layer/1 with BM_SaleList_Page_Bare/1); a name with arguments
# pairs that one run alone (BM_SaveBill20_Engine/0 with BM_SaveBill20_Direct; of the page sizes,
# BM_Page_ThisMonth/1, the 4 KiB pages the program writes, with BM_Page_ThisMonth/0). The suffixes
# Google Benchmark adds (iterations:, repeats:, real_time, manual_time) are not part of a name;
# the rows of repetitions (_mean, _median, _stddev, _cv) pair with the same rows.
#
# A figure timed across threads (UseRealTime, ManualTime: the windows) is compared by its real
# time, the others by their CPU time. The last column judges each figure, "ok" or "over": a
# window's figure by what the window adds to the plain way, under 1 ms while the plain way
# takes under 1 ms, else at most 1.5 times it; a layer's figure by its ratio, at most 1.5, and
# under 100 ms (unless the plain way itself takes 100 ms or more: then by its ratio alone). A
# window's figure without a plain one is judged by what can be judged (under 100 ms, by the
# name Window); any other figure without one (an import, a write's or a connection's cost) has
# nothing to be judged against and gets "-". Every figure must have read rows (a rows count of
# 0 is "over"). The spread of repetitions (_stddev in ms, _cv in percent of the mean) is shown,
# not judged.
#
# The exit status is 1, with the names on standard error, when a benchmark stopped with an
# error (such as a figure that read no rows), when a program or a benchmark ended with a
# failure status (an abort) or printed no result, or when a program listed no benchmarks.
#   bench/run_each.sh --table lines.txt    (the table of benchmark lines saved before)

# program benchmark               plain benchmark                  judged as
pairs='
BM_BatchAudit_Window              BM_BatchAudit_Bare               window
BM_BatchAuditEngine_Layer         BM_BatchAuditEngine_Bare         layer
BM_BatchDelete_Window             BM_BatchDelete_Bare              window
BM_BatchDeleteEngine_Layer        BM_BatchDeleteEngine_Bare        layer
BM_BatchDeleteOut_Window          BM_BatchDeleteOut_Bare           window
BM_SaveBill20_Engine/0            BM_SaveBill20_Direct             layer
BM_SaveBill20_Engine/1            BM_SaveBill20_Direct             layer
BM_RegisterPage_Layer             BM_RegisterPage_Bare             layer
BM_DueBillPage_Layer              BM_DueBillPage_Bare              layer
BM_SaleList_FirstPageWithCount_Layer BM_SaleList_FirstPageWithCount_Bare layer
BM_SaleList_Page_Layer            BM_SaleList_Page_Bare            layer
BM_SaleList_DatePreset_Layer      BM_SaleList_DatePreset_Bare      layer
BM_SaleList_NameSearch_Layer      BM_SaleList_NameSearch_Bare      layer
BM_SysLog_Today_Layer             BM_SysLog_Today_Bare             layer
BM_SysLog_All_Layer               BM_SysLog_All_Bare               layer
BM_WelcomeFigures_Layer           BM_WelcomeFigures_Bare           layer
BM_NextTableKey_Layer             BM_NextTableKey_Direct           layer
BM_PictureHeaders_Layer           BM_PictureHeaders_Bare           layer
BM_HostileJpeg_Layer              BM_HostileJpeg_Bare              layer
BM_SaleListExport_Window          BM_SaleListExport_Bare           window
BM_ReadBook_Layer                 BM_ReadBook_Bare                 layer
BM_Compact_Layer                  BM_Compact_Bare                  layer
BM_Backup_Layer                   BM_Backup_Bare                   layer
BM_SchemaCheck_Layer              BM_SchemaCheck_Bare              layer
BM_Sheet_Layer                    BM_Sheet_Bare                    layer
BM_Page_FirstPageWithCount/1      BM_Page_FirstPageWithCount/0     layer
BM_Page_ThisMonth/1               BM_Page_ThisMonth/0              layer
BM_Page_NameSearch/1              BM_Page_NameSearch/0             layer
BM_Page_BillLinesOfBills/1        BM_Page_BillLinesOfBills/0       layer
BM_Page_KeyedOpen/1               BM_Page_KeyedOpen/0              layer
BM_OutQueryPage_Layer             BM_OutQueryPage_Direct           layer
BM_OutQueryLines_Layer            BM_OutQueryLines_Direct          layer
BM_StatementPdf_Layer             BM_StatementPdf_Bare             layer
BM_Statement_Layer                BM_Statement_Direct              layer
BM_PartnerTotals_Layer            BM_PartnerTotals_Direct          layer
BM_MonthTotals_Layer              BM_MonthTotals_Direct            layer
BM_OpenBill200_EditDialog         BM_OpenBill200_Bare              window
BM_OpenBill200_FrameReads         BM_OpenBill200_Bare              layer
BM_SaveBill200_OneLineChanged     BM_SaveBill200_Bare              layer
BM_FileLinesSave100k_Window       BM_FileLinesSave100k_Bare        window
BM_PictureLinesSave10k_Window     BM_PictureLinesSave10k_Bare      window
BM_Window_Page                    BM_Bare_Page                     window
BM_Window_DatePreset              BM_Bare_DatePreset               window
BM_Window_PageTurn                BM_Bare_PageTurn                 window
BM_Window_Lines                   BM_Bare_Lines                    window
BM_LaunchToLogin                  BM_LaunchToBareDialog            window
BM_LaunchToLogin_KeyedFirst       BM_LaunchToBareDialog            window
'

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
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$work/lines"
: > "$out"
printf '%s\n' "$pairs" > "$work/pairs"
[ -z "$lines" ] || cat "$lines" >> "$out"
failures=""

# A benchmark that gave no result of its own still gets a line: an error line in the table.
failed() {
    failures="$failures $1"
    echo "$1 ERROR OCCURRED: '$2'" >> "$out"
    echo "run_each: $1: $2" >&2
    if [ -s "$work/err" ]; then
        tail -n 5 "$work/err" | sed 's/^/    /' >&2
    fi
}

for prog in $progs; do
    # shellcheck disable=SC2086
    "$prog" --benchmark_list_tests=true $opts > "$work/list" 2> "$work/err"
    status=$?
    if [ "$status" -ne 0 ]; then
        failed "$prog" "listing the benchmarks ended with status $status"
        continue
    fi
    if ! grep -q '^BM_' "$work/list"; then
        failed "$prog" "no benchmark listed"
        continue
    fi
    for name in $(grep '^BM_' "$work/list"); do
        # shellcheck disable=SC2086
        "$prog" $opts --benchmark_filter="^${name}\$" > "$work/one" 2> "$work/err"
        status=$?
        grep '^BM_' "$work/one" | tee -a "$out" >&2
        if [ "$status" -ne 0 ]; then
            failed "$name" "ended with status $status"
        elif ! grep -q '^BM_' "$work/one"; then
            failed "$name" "printed no result"
        fi
    done
done

awk '
# A line of the table of pairs: the program benchmark, its plain one and how it is judged.
FNR == NR {
    if (NF >= 2) {
        if ($1 ~ /\//) pairOne[$1] = $2; else pairAll[$1] = $2
        kind[$1] = (NF >= 3 ? $3 : "layer")
    }
    next
}
function ms(value, unit) {
    if (unit == "ns") return value / 1e6
    if (unit == "us") return value / 1e3
    if (unit == "s") return value * 1e3
    return value
}
# Splits a benchmark line name into base (the first part), args ("/1/2", without the parts
# Google Benchmark adds) and agg (_mean, _median, _stddev, _cv or "").
function parse(name,   n, i, parts) {
    agg = ""
    if (match(name, /_(mean|median|stddev|cv)$/)) {
        agg = substr(name, RSTART)
        name = substr(name, 1, RSTART - 1)
    }
    n = split(name, parts, "/")
    base = parts[1]
    args = ""
    for (i = 2; i <= n; ++i)
        if (parts[i] !~ /^(iterations|repeats|min_time):/ && parts[i] != "real_time" && parts[i] != "manual_time")
            args = args "/" parts[i]
}
/^BM_/ {
    parse($1)
    k = base args agg
    if (!(k in seen)) { seen[k] = 1; order[++count] = k; kBase[k] = base; kArgs[k] = args; kAgg[k] = agg }
    if ($0 ~ /ERROR OCCURRED/) { err[k] = 1; failedRows = failedRows " " $1; next }
    # a figure timed across threads (UseRealTime, ManualTime) by its real time, others by their
    # CPU time, which other programs on the machine do not inflate
    realTime = ($1 ~ /\/(real_time|manual_time)(_(mean|median|stddev|cv))?$/)
    val[k] = realTime ? ms($2, $3) : ms($4, $5)
    unit[k] = (realTime ? $3 : $5) == "%" ? "%" : "ms"
    rows[k] = "-"
    for (i = 4; i <= NF; ++i)
        if ($i ~ /^rows=/) rows[k] = substr($i, 6)
}
function shown(k) {
    if (!(k in val)) return (k in err) ? "ERROR" : "-"
    return unit[k] == "%" ? sprintf("%.2f%%", val[k]) : sprintf("%.3f", val[k])
}
function noRows(k) { return (k in rows) && rows[k] != "-" && rows[k] + 0 <= 0 }
# "ok" or "over" for the figure k beside the plain figure b ("" without one), as the head of
# this file says; spreads are not judged.
function verdict(k, b, window,   p, q, r) {
    if (kAgg[k] == "_stddev" || kAgg[k] == "_cv") return "-"
    if ((k in err) || (b != "" && (b in err))) return "over"
    if (!(k in val)) return "-"
    if (noRows(k) || (b != "" && noRows(b))) return "over"
    p = val[k]
    if (b == "" || !(b in val)) {
        if (!window) return "-"
        return p < 100 ? "ok" : "over"
    }
    q = val[b]
    r = q > 0 ? p / q : 0
    if (window) {
        if (q < 1) return p - q < 1 ? "ok" : "over"
        return r <= 1.5 ? "ok" : "over"
    }
    return (r <= 1.5 && (p < 100 || q >= 100)) ? "ok" : "over"
}
END {
    # each figure with its plain figure; a plain figure shown beside one is not a row of its own
    for (i = 1; i <= count; ++i) {
        k = order[i]
        base = kBase[k]; args = kArgs[k]; agg = kAgg[k]
        b = ""
        if ((base args) in pairOne) { b = pairOne[base args] agg; how[k] = kind[base args] }
        else if (base in pairAll) { b = pairAll[base] args agg; how[k] = kind[base] }
        else how[k] = (base ~ /(^BM_|_)Window(_|$)/) ? "window" : "layer"
        bare[k] = b
        if (b != "" && ((b in val) || (b in err))) besides[b] = 1
    }
    printf "%-60s %12s %12s %7s %9s %10s %7s\n", "figure", "program ms", "plain ms", "ratio", "rows", "plain rows", "judged"
    for (i = 1; i <= count; ++i) {
        k = order[i]
        if (k in besides) continue
        b = bare[k]; agg = kAgg[k]
        r = "-"
        if ((k in err) || (b != "" && (b in err))) r = "ERROR"
        else if (b != "" && (k in val) && (b in val) && val[b] > 0 && agg != "_stddev" && agg != "_cv")
            r = sprintf("%.2f", val[k] / val[b])
        printf "%-60s %12s %12s %7s %9s %10s %7s\n", k, shown(k), b == "" ? "-" : shown(b), r,
               (k in rows) ? rows[k] : "-", (b != "" && (b in rows)) ? rows[b] : "-", verdict(k, b, how[k] == "window")
    }
    if (failedRows != "") {
        print "run_each: benchmarks stopped with an error:" failedRows > "/dev/stderr"
        exit 1
    }
}' "$work/pairs" "$out" || exit 1

if [ -n "$failures" ]; then
    echo "run_each: failed:$failures" >&2
    exit 1
fi
exit 0
