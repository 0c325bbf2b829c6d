#pragma once

// mdbtools as a second, independent reader of the same files: the tests use
// its row counts as a witness and the benchmarks its scan as a yardstick. The
// driver itself never uses it.

#include <cstddef>
#include <string>

namespace kelvara::test {

// The rows of `table` as libmdb's own row scan (mdb_fetch_row) finds them;
// 0 when libmdb cannot open the file or the table.
std::size_t libmdbRowCount(const std::string& path, const std::string& table);

} // namespace kelvara::test
