#pragma once

#include "driver/core/text_form.hpp"
#include "driver/core/value.hpp"
#include "driver/odbc/type_table.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::driver::odbc {

// How one result column presents itself: the source of SQLDescribeCol and
// SQLColAttribute.
struct ResultColumn {
    std::string name;
    std::string tableName; // empty for catalog results
    ColumnType type;
    bool nullable = true;
    bool autoUnique = false;
};

// A forward-only result: a query over one table or a catalog listing.
class ResultSet {
public:
    virtual ~ResultSet() = default;

    virtual const std::vector<ResultColumn>& columns() const = 0;
    // Positions before the first row; called by every execution.
    virtual void start() = 0;
    // Moves to the next row; false at the end.
    virtual bool next() = 0;
    // A value of the current row, by result column index. Valid until next().
    virtual const Value& value(std::size_t column) const = 0;
    // Writes a text value of the current row at `out` in `form` with no
    // string in between, when the result can and it takes at most `room`
    // bytes; returns the bytes written, or none (then value() gives it).
    virtual std::optional<std::size_t> writeText(std::size_t /*column*/, TextForm /*form*/,
                                                 char* /*out*/, std::size_t /*room*/) const {
        return std::nullopt;
    }

    // The values the statement's "?" markers (and the parameters of the
    // saved queries it runs) take, in order: SQLNumParams, SQLDescribeParam
    // and SQLExecute use these.
    virtual std::size_t parameterCount() const { return 0; }
    virtual ColumnType parameterType(std::size_t) const;
    // The values for the next start().
    virtual void setParameters(std::vector<Value>) {}

    // What EXPLAIN shows: the operators that give the rows, one per line.
    virtual std::vector<std::string> plan() const { return {}; }

    // The warnings found since start() that were not yet taken (a damaged
    // index read around), for the statement's diagnostics.
    virtual std::vector<std::string> takeWarnings() { return {}; }
    // Whether takeWarnings() can give any: asked after every fetch, so that
    // results that never warn cost nothing more.
    bool mayWarn() const noexcept { return mayWarn_; }

protected:
    bool mayWarn_ = false;
};

} // namespace kelvara::driver::odbc
