#include "driver/sql/execute/table_source.hpp"

#include <algorithm>

namespace kelvara::driver::sql {

std::shared_ptr<const TableSchema> DatabaseTables::table(std::string_view name) {
    std::erase_if(opened_, [](const auto& entry) { return entry.first.expired(); });
    std::unique_ptr<TableReader> reader = database_.openTable(name);
    auto schema = std::make_shared<const TableSchema>(schemaOf(*reader));
    opened_.emplace_back(schema, std::move(reader));
    return schema;
}

std::unique_ptr<TableReader> DatabaseTables::openTable(const TableSchema& table) {
    const auto opened = std::find_if(opened_.begin(), opened_.end(),
                                     [&](const auto& entry) { return entry.first.lock().get() == &table; });
    if (opened == opened_.end())
        return database_.openTable(table.name);
    std::unique_ptr<TableReader> reader = std::move(opened->second);
    opened_.erase(opened);
    return reader;
}

} // namespace kelvara::driver::sql
