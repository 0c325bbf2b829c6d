#pragma once

#include "driver/core/database.hpp"
#include "driver/odbc/result_set.hpp"

#include <memory>
#include <string_view>

namespace kelvara::driver::odbc {

// Parses a SELECT, opens its table and resolves its names: every error in the
// text, the table or a column shows here, before anything is read.
// `memoryLimitBytes`: what the statement's sorts, groupings and hash joins
// keep in memory before they spill (the connection's MemoryLimit).
std::unique_ptr<ResultSet> prepareQuery(Database& database, std::string_view sqlText,
                                        std::size_t memoryLimitBytes = std::size_t{64} << 20);

} // namespace kelvara::driver::odbc
