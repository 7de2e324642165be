#pragma once
// The benchmark database: a fresh korvane_bench on the server scripts/bench starts, with the
// table bench_rows of 100 000 rows × 10 columns.
#include "core/Db.h"

#include <QtSql/QSqlDatabase>

#include <vector>

namespace kvbench {

kv::ConnParams params(const char* db = "korvane_bench");

// The program's arguments for Google Benchmark, without `--size=small` and `--size=full`, and
// whether a small run was asked for (by the argument or KORVANE_BENCH_SIZE=small): a tenth of
// the data, for quick runs.
struct BenchArgs {
    bool small = false;
    std::vector<char*> args;
    int argc() const { return int(args.size()); }
};
BenchArgs benchArgs(int argc, char** argv);
// The value below which the share `p` of the samples lies (0.5: the median).
double percentile(std::vector<double> v, double p);
// Before the application object: windows offscreen unless the caller chose a platform.
void offscreenByDefault();
// Whether scripts/bench named the server; when not, says so on stderr.
bool serverNamed();
// Creates the database (with the program's schema when `withSchema`) and fills bench_rows
// (unless `withRows` is off).
void prepareDatabase(bool withSchema, bool withRows = true);
kv::Db& db();
// The same database through Qt SQL's PostgreSQL driver: the floor the data sets are measured
// against.
QSqlDatabase qtDb();
// The list query over bench_rows, and the bytes of its values as the server sends them.
extern const char* kList;
double rawBytes();

// The median of timings, and the exponent of the least-squares fit of log y over log x: how
// a time grows with the rows.
double median(std::vector<double> v);
double fittedExponent(const std::vector<double>& x, const std::vector<double>& y);

} // namespace kvbench
