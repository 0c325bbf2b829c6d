#pragma once

// Where the executor opens the tables a plan reads.

#include "driver/sql/bind/query_binder.hpp"
#include "driver/sql/bind/table_schema.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvara::driver::sql {

class TableSource {
public:
    virtual ~TableSource() = default;
    // A reader of the table `table` describes, before its first row.
    virtual std::unique_ptr<TableReader> openTable(const TableSchema& table) = 0;
};

// A database's tables for the binder and then the executor. Learning a
// table's definition opens it; the reader opened then is the one the
// executor gets for it, so that one statement opens each table it names
// once. The database's saved queries are not among its names.
class DatabaseTables : public NameSource, public TableSource {
public:
    explicit DatabaseTables(Database& database) : database_(database) {}

    std::shared_ptr<const TableSchema> table(std::string_view name) override;
    std::optional<SavedStatement> savedQuery(std::string_view /*name*/) override {
        return std::nullopt;
    }
    std::unique_ptr<TableReader> openTable(const TableSchema& table) override;

protected:
    Database& database() { return database_; }

private:
    Database& database_;
    // The readers opened for definitions, not yet taken by the executor;
    // dropped once nothing holds their definition (a statement that failed
    // to bind, say).
    std::vector<std::pair<std::weak_ptr<const TableSchema>, std::unique_ptr<TableReader>>> opened_;
};

} // namespace kelvara::driver::sql
