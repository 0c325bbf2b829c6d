#pragma once

#include "driver/odbc/result_set.hpp"

#include <cstdint>
#include <deque>
#include <vector>

namespace kelvara::driver::odbc {

// Rows of a result kept after they were read, so that a cursor can come back
// to them: every row read so far for a scrollable cursor, the rows of the
// current rowset for a forward-only one that fetches blocks. Rows are read
// from the result only when first asked for.
class StoredRows {
public:
    // `alreadyRead`: rows the cursor took from `source` before the store did.
    // `limit`: SQL_ATTR_MAX_ROWS, 0 for none.
    StoredRows(ResultSet& source, std::uint64_t alreadyRead, std::uint64_t limit);

    // Whether row `number` (counted from 1) exists, reading on as far as needed.
    bool reach(std::uint64_t number);
    // The number of rows in the result, reading to its end.
    std::uint64_t count();
    // A value of a row that reach() found and forgetBefore() kept.
    const Value& value(std::uint64_t number, std::size_t column) const;
    // Drops the rows before `number`: a forward-only cursor never returns.
    void forgetBefore(std::uint64_t number);

private:
    bool readOne();

    ResultSet& source_;
    std::deque<std::vector<Value>> rows_;
    std::uint64_t first_;    // the number of rows_.front()
    std::uint64_t read_;     // rows taken from the result so far
    std::uint64_t limit_;
    bool exhausted_ = false;
};

} // namespace kelvara::driver::odbc
