// Runs a SELECT. A statement over one table with plain columns and a
// condition the compiled filter understands streams straight from the table
// (sorted first when it has an ORDER BY); everything else (joins,
// expressions, functions, grouping, subqueries, UNION) runs through the
// query engine: parse -> bind -> plan -> execute.
#include "driver/odbc/query_result.hpp"

#include "driver/core/error.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/sql/bind/bound_query.hpp"
#include "driver/sql/bind/logical_query.hpp"
#include "driver/sql/execute/external_sort.hpp"
#include "driver/sql/execute/row_source.hpp"
#include "driver/sql/jet_values.hpp"
#include "driver/sql/parse/query_ast.hpp"
#include "driver/sql/plan/planner.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace kelvara::driver::odbc {
namespace {

class QueryResult final : public ResultSet {
public:
    QueryResult(Database& database, sql::SelectStatement statement, sql::MemoryBudget budget)
        : statement_(std::move(statement)), reader_(database.openTable(statement_.table)),
          query_(statement_, reader_->columns()), top_(query_.top()),
          sorter_(query_.sortKeys(), budget) {
        row_.resize(reader_->columns().size());
        describeColumns();
        splitColumnReads();
    }

    const std::vector<ResultColumn>& columns() const override { return columns_; }

    void start() override {
        reader_->rewind();
        delivered_ = 0;
        sorter_.clear();
        current_ = &row_;
        if (query_.ordered())
            collectAndSort();
    }

    bool next() override {
        if (top_ && delivered_ >= *top_)
            return false;
        const bool found = query_.ordered() ? nextSorted() : nextMatching();
        if (found)
            ++delivered_;
        return found;
    }

    const Value& value(std::size_t column) const override { return (*current_)[output_[column]]; }

private:
    void describeColumns() {
        const auto& tableColumns = reader_->columns();
        output_ = query_.outputColumns();
        for (std::size_t index : output_) {
            const ColumnInfo& info = tableColumns[index];
            ResultColumn column;
            column.name = info.name;
            column.tableName = reader_->name();
            column.type = columnType(info);
            column.nullable = info.nullable;
            column.autoUnique = info.autoNumber;
            columns_.push_back(std::move(column));
        }
    }

    // The columns WHERE looks at are read first; the others only for rows
    // that match, so rows that are dropped cost no decoding of their long
    // values.
    void splitColumnReads() {
        const auto& condition = query_.conditionColumns();
        for (std::size_t column : query_.neededColumns()) {
            if (std::find(condition.begin(), condition.end(), column) == condition.end())
                afterMatch_.push_back(column);
        }
    }

    // Reads the next table row that satisfies WHERE into row_.
    bool nextMatching() {
        // A condition that can never hold (the WHERE 1=0 that clients send to
        // learn a result's columns) needs no pass over the table.
        if (query_.neverMatches())
            return false;
        const auto& condition = query_.conditionColumns();
        while (reader_->next()) {
            for (std::size_t column : condition)
                reader_->read(column, row_[column]);
            if (!query_.matches(row_))
                continue;
            for (std::size_t column : afterMatch_)
                reader_->read(column, row_[column]);
            return true;
        }
        return false;
    }

    // Within the connection's memory limit; runs spill to disk beyond it.
    void collectAndSort() {
        while (nextMatching())
            sorter_.add(row_);
        sorter_.finish();
    }

    bool nextSorted() {
        if (!sorter_.next())
            return false;
        current_ = &sorter_.row();
        return true;
    }

    sql::SelectStatement statement_;
    std::unique_ptr<TableReader> reader_;
    sql::BoundQuery query_;
    std::optional<std::uint64_t> top_;
    std::vector<std::size_t> output_;
    std::vector<std::size_t> afterMatch_; // needed columns that WHERE does not look at
    std::vector<ResultColumn> columns_;
    std::vector<Value> row_; // indexed by table column, storage reused row after row
    const std::vector<Value>* current_ = &row_;
    sql::ExternalSorter sorter_;
    std::uint64_t delivered_ = 0;
};

// FROM's names: the database's tables, then its saved queries.
class DatabaseNames final : public sql::NameSource {
public:
    DatabaseNames(Database& database, sql::MemoryBudget budget)
        : database_(database), budget_(budget) {}
    std::unique_ptr<TableReader> openTable(std::string_view name) override {
        return database_.openTable(name);
    }
    std::optional<std::string> savedQuery(std::string_view) override { return std::nullopt; }
    sql::MemoryBudget memoryBudget() const override { return budget_; }

private:
    Database& database_;
    sql::MemoryBudget budget_;
};

// Whether a value already has the representation of its column's kind.
bool fitsKind(const Value& value, ColumnKind kind) {
    using T = Value::Type;
    switch (kind) {
    case ColumnKind::Bool:
        return value.type == T::Bool;
    case ColumnKind::Byte:
    case ColumnKind::Int16:
    case ColumnKind::Int32:
        return value.type == T::Integer;
    case ColumnKind::Money:
        return value.type == T::Money;
    case ColumnKind::Float32:
        return value.type == T::Float32;
    case ColumnKind::Float64:
        return value.type == T::Float64;
    case ColumnKind::DateTime:
        return value.type == T::DateTime;
    case ColumnKind::Text:
    case ColumnKind::Memo:
        return value.type == T::Text;
    case ColumnKind::Numeric:
        return value.type == T::Decimal;
    case ColumnKind::Guid:
        return value.type == T::Guid;
    default:
        return true;
    }
}

// A statement run by the query engine.
class EngineResult final : public ResultSet {
public:
    EngineResult(Database& database, const sql::ast::Statement& statement, sql::MemoryBudget budget)
        : names_(database, budget) {
        sql::LogicalQuery query = sql::bindStatement(statement, names_);
        parameterCount_ = statement.parameterCount;
        describeColumns(query.columns);
        plan_ = sql::planQuery(query, budget);
        values_.resize(columns_.size());
    }

    const std::vector<ResultColumn>& columns() const override { return columns_; }

    void start() override {
        if (parameterCount_ > parameters_.size())
            throw DriverError(sqlstate::kWrongParameterCount,
                              "The statement has " + std::to_string(parameterCount_) +
                                  " parameter markers and no values for them");
        root_ = sql::EvalContext{nullptr, nullptr, &parameters_};
        plan_->open(root_);
    }

    bool next() override {
        if (!plan_->next())
            return false;
        const sql::Row& row = plan_->row();
        for (std::size_t i = 0; i < columns_.size(); ++i)
            values_[i] = presented(row[i], kinds_[i]);
        return true;
    }

    const Value& value(std::size_t column) const override { return values_[column]; }

private:
    void describeColumns(const std::vector<sql::ResultColumnInfo>& infos) {
        for (const sql::ResultColumnInfo& info : infos) {
            ColumnInfo described;
            described.name = info.name;
            described.kind = info.type.kind;
            described.maxLength = info.type.maxLength;
            described.precision = info.type.precision;
            described.scale = info.type.scale;
            described.nullable = info.type.nullable;
            described.autoNumber = info.autoNumber;
            // A Variant (a Null, a parameter, IIf over mixed types) is shown as text.
            if (described.kind == ColumnKind::Unsupported || described.kind == ColumnKind::Text) {
                described.kind = ColumnKind::Text;
                described.maxLength = described.maxLength == 0 ? 255 : described.maxLength;
            }
            if (described.kind == ColumnKind::Numeric && described.precision == 0)
                described.precision = 28;
            ResultColumn column;
            column.name = described.name;
            column.tableName = info.table;
            column.type = columnType(described);
            kinds_.push_back(described.kind);
            column.nullable = described.nullable;
            column.autoUnique = described.autoNumber;
            columns_.push_back(std::move(column));
        }
    }

    // Values whose type differs from their column's (a Long sum that grew
    // into a Double, a Variant) take the column's form when they can.
    static Value presented(const Value& value, ColumnKind kind) {
        if (value.isNull() || fitsKind(value, kind))
            return value;
        try {
            return sql::convertTo(value, kind);
        } catch (const DriverError&) {
            return value;
        }
    }

    DatabaseNames names_;
    std::vector<ResultColumn> columns_;
    std::vector<ColumnKind> kinds_; // of each result column
    sql::RowSourcePtr plan_;
    std::size_t parameterCount_ = 0;
    std::vector<Value> parameters_;
    sql::EvalContext root_;
    std::vector<Value> values_;
};

} // namespace

std::unique_ptr<ResultSet> prepareQuery(Database& database, std::string_view sqlText,
                                        std::size_t memoryLimitBytes) {
    const sql::MemoryBudget budget{memoryLimitBytes};
    std::optional<sql::SelectStatement> simple;
    try {
        simple = sql::parse(sqlText);
    } catch (const DriverError&) {
        // Not a plain single-table statement: the engine parses it again and
        // reports its own errors.
    }
    if (simple)
        return std::make_unique<QueryResult>(database, std::move(*simple), budget);
    return std::make_unique<EngineResult>(database, sql::ast::parseStatement(sqlText), budget);
}

} // namespace kelvara::driver::odbc
