#pragma once
// The rows a figure read, as counters of its benchmark. A figure that read no row measures
// nothing (a filter on days the shop has no rows for, a bad bare statement): it stops with an
// error instead of showing a time. bench/run_each.sh pairs each figure with its bare statement
// and prints the rows beside them.

#include <benchmark/benchmark.h>

inline void benchRows(benchmark::State &state, double rows, double total = -1)
{
    state.counters["rows"] = rows;
    if (total >= 0)
        state.counters["total"] = total;
    if (rows <= 0)
        state.SkipWithError("read 0 rows");
    else if (total == 0)
        state.SkipWithError("counted 0 rows");
}
