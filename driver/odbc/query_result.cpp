// Runs a SELECT. A statement over one table with plain columns and a
// condition the compiled filter understands streams straight from the table
// (sorted first when it has an ORDER BY); everything else (joins,
// expressions, functions, grouping, subqueries, UNION) runs through the
// query engine: parse -> bind -> plan -> execute.
#include "driver/odbc/query_result.hpp"

#include "driver/core/error.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/odbc/crosstab_result.hpp"
#include "driver/saved_queries/saved_query.hpp"
#include "driver/sql/bind/bound_query.hpp"
#include "driver/sql/bind/query_binder.hpp"
#include "driver/sql/execute/build_operators.hpp"
#include "driver/sql/execute/external_sort.hpp"
#include "driver/sql/execute/row_source.hpp"
#include "driver/sql/execute/table_source.hpp"
#include "driver/sql/jet/jet_values.hpp"
#include "driver/sql/parse/query_ast.hpp"
#include "driver/sql/plan/explain.hpp"
#include "driver/sql/plan/planner.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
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
        readForRow_.assign(row_.size(), 0);
        describeColumns();
        splitColumnReads();
    }

    const std::vector<ResultColumn>& columns() const override { return columns_; }

    // The rows stream from the table: each value is decoded when it is
    // first asked for, the columns WHERE reads first, through the compiled
    // condition.
    std::vector<std::string> plan() const override {
        std::vector<sql::OperatorNote> notes;
        const auto stored = static_cast<double>(reader_->recordedRows());
        const bool filtered = !query_.conditionColumns().empty() || query_.neverMatches();
        // A condition is taken to keep three rows in ten, as the planner takes it.
        const double rows = query_.neverMatches() ? 0 : filtered ? stored * 0.3 : stored;
        if (top_)
            notes.push_back({"Top " + std::to_string(*top_), {}, std::min(rows, static_cast<double>(*top_)), {}});
        if (query_.ordered())
            notes.push_back({"Sort", {}, rows, {}});
        std::string what = "Scan " + reader_->name() + " (streamed, values decoded on first use";
        what += filtered ? ", compiled filter)" : ")";
        notes.push_back({what, {}, rows, {}});
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < notes.size(); ++i)
            lines.push_back(sql::explainLine(i, notes[i]));
        return lines;
    }

    // Whether an index could narrow or order the rows: the table can search
    // one that leads with a column WHERE reads or with the first sort key.
    bool mayReadAnIndex() const {
        const auto& condition = query_.conditionColumns();
        const auto order = query_.sortKeys();
        for (std::size_t i = 0; i < reader_->indexes().size(); ++i) {
            const auto& columns = reader_->indexes()[i].columns;
            if (columns.empty() || !reader_->canSeek(i))
                continue;
            const std::size_t first = columns.front();
            if (std::find(condition.begin(), condition.end(), first) != condition.end() ||
                (!order.empty() && order.front().slot == first))
                return true;
        }
        return false;
    }

    void start() override {
        reader_->rewind();
        delivered_ = 0;
        sorter_.clear();
        finished_ = false;
        current_ = &row_;
        if (query_.ordered())
            collectAndSort();
    }

    bool next() override {
        if (finished_)
            return false;
        if (top_ && delivered_ >= *top_)
            return nextTiesLast();
        const bool found = query_.ordered() ? nextSorted() : nextMatching();
        if (found && ++delivered_ == top_.value_or(0) && query_.ordered())
            lastOfTop_ = *current_;
        return found;
    }

    // A streamed row's column is decoded when it is first asked for, from the
    // row's bytes the reader keeps until it moves on.
    const Value& value(std::size_t column) const override {
        const std::size_t index = output_[column];
        if (current_ == &row_ && readForRow_[index] != rowSerial_) {
            reader_->read(index, row_[index]);
            readForRow_[index] = rowSerial_;
        }
        return (*current_)[index];
    }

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

    // Moves to the next table row that satisfies WHERE, with the columns
    // WHERE looks at in row_; the other columns are decoded by value(), or
    // here when `readAll` asks for the whole row.
    bool nextMatching(bool readAll = false) {
        // A condition that can never hold (the WHERE 1=0 that clients send to
        // learn a result's columns) needs no pass over the table.
        if (query_.neverMatches())
            return false;
        const auto& condition = query_.conditionColumns();
        while (reader_->next()) {
            ++rowSerial_;
            for (std::size_t column : condition)
                readColumn(column);
            if (!query_.matches(row_))
                continue;
            if (readAll) {
                for (std::size_t column : afterMatch_)
                    readColumn(column);
            }
            return true;
        }
        return false;
    }

    void readColumn(std::size_t column) {
        reader_->read(column, row_[column]);
        readForRow_[column] = rowSerial_;
    }

    // Within the connection's memory limit; runs spill to disk beyond it.
    void collectAndSort() {
        while (nextMatching(true))
            sorter_.add(row_);
        sorter_.finish();
    }

    // Jet's TOP n with ORDER BY also returns the rows that tie with the
    // last one on the sort keys.
    bool nextTiesLast() {
        const bool ties = query_.ordered() && delivered_ > 0 && nextSorted() &&
                          !query_.before(lastOfTop_, *current_) &&
                          !query_.before(*current_, lastOfTop_);
        finished_ = !ties;
        return ties;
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
    // Indexed by table column, storage reused row after row; value() fills
    // it as columns are asked for.
    mutable std::vector<Value> row_;
    // The row each column of row_ was last decoded for, as rowSerial_ counts.
    mutable std::vector<std::uint64_t> readForRow_;
    std::uint64_t rowSerial_ = 0;
    const std::vector<Value>* current_ = &row_;
    sql::ExternalSorter sorter_;
    std::vector<Value> lastOfTop_; // the n-th row of TOP n, which later rows may tie
    bool finished_ = false;
    std::uint64_t delivered_ = 0;
};

// A parameter whose type nothing tells is described as text.
ColumnType textType() {
    ColumnInfo text;
    text.kind = ColumnKind::Text;
    text.maxLength = 255;
    return columnType(text);
}

// FROM's names: the database's tables, then its saved queries.
class DatabaseNames final : public sql::DatabaseTables {
public:
    using DatabaseTables::DatabaseTables;
    std::optional<sql::SavedStatement> savedQuery(std::string_view name) override {
        const auto query = findSavedQuery(database(), name);
        if (!query)
            return std::nullopt;
        checkRunnable(*query);
        sql::SavedStatement saved;
        saved.sql = query->markedStatement;
        saved.markerParameters = query->markerParameters;
        for (const QueryParameter& parameter : query->parameters) {
            saved.parameterNames.push_back(parameter.name);
            saved.parameterKinds.push_back(parameter.kind ? *parameter.kind : ColumnKind::Unsupported);
        }
        return saved;
    }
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
        : names_(database) {
        sql::LogicalQuery query = sql::bindStatement(statement, names_);
        parameterNames_ = query.parameterNames;
        for (const sql::ExprType& type : query.parameterTypes)
            parameterTypes_.push_back(describedType(type));
        describeColumns(query.columns);
        plan_.emplace(sql::buildOperators(sql::planQuery(query, budget), names_));
        values_.resize(columns_.size());
    }

    const std::vector<ResultColumn>& columns() const override { return columns_; }

    std::vector<std::string> plan() const override { return plan_->explained(); }
    bool readsAnIndex() const { return plan_->readsAnIndex(); }

    std::size_t parameterCount() const override { return parameterTypes_.size(); }
    ColumnType parameterType(std::size_t index) const override { return parameterTypes_[index]; }
    void setParameters(std::vector<Value> values) override { parameters_ = std::move(values); }

    void start() override {
        if (parameters_.size() < parameterTypes_.size())
            throw DriverError(sqlstate::kWrongParameterCount, missingParameters());
        warned_.clear();
        plan_->open(parameters_);
    }

    std::vector<std::string> takeWarnings() override {
        std::vector<std::string> fresh;
        for (std::string& warning : plan_->warnings()) {
            if (std::find(warned_.begin(), warned_.end(), warning) == warned_.end()) {
                warned_.push_back(warning);
                fresh.push_back(std::move(warning));
            }
        }
        return fresh;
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
    // "This query needs the parameter [Enter date]" for the named
    // parameters of saved queries, a count for plain markers.
    std::string missingParameters() const {
        std::vector<std::string> names;
        for (std::size_t i = parameters_.size(); i < parameterNames_.size(); ++i) {
            if (!parameterNames_[i].empty())
                names.push_back(parameterNames_[i]);
        }
        if (names.empty())
            return "The statement has " + std::to_string(parameterTypes_.size()) +
                   " parameter markers (?) and " + std::to_string(parameters_.size()) +
                   " bound values";
        return missingParametersMessage(names);
    }

    static ColumnType describedType(const sql::ExprType& type) {
        ColumnInfo info;
        info.kind = type.kind;
        info.maxLength = type.maxLength;
        info.precision = type.precision == 0 ? 28 : type.precision;
        info.scale = type.scale;
        if (info.kind == ColumnKind::Unsupported || info.kind == ColumnKind::Text)
            return textType();
        return columnType(info);
    }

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
    std::optional<sql::OperatorTree> plan_;
    std::vector<ColumnType> parameterTypes_;
    std::vector<std::string> parameterNames_;
    std::vector<Value> parameters_;
    std::vector<std::string> warned_; // in this execution
    std::vector<Value> values_;
};

// EXPLAIN: the plan of the statement that follows, one row per operator.
class PlanResult final : public ResultSet {
public:
    explicit PlanResult(std::vector<std::string> lines) : lines_(std::move(lines)) {
        ColumnInfo described;
        described.name = "Plan";
        described.kind = ColumnKind::Text;
        described.maxLength = 255;
        described.nullable = false;
        ResultColumn column;
        column.name = described.name;
        column.type = columnType(described);
        column.nullable = false;
        columns_.push_back(std::move(column));
    }
    const std::vector<ResultColumn>& columns() const override { return columns_; }
    void start() override { position_ = 0; }
    bool next() override {
        if (position_ >= lines_.size())
            return false;
        value_ = Value::ofText(lines_[position_++]);
        return true;
    }
    const Value& value(std::size_t) const override { return value_; }

private:
    std::vector<std::string> lines_;
    std::vector<ResultColumn> columns_;
    std::size_t position_ = 0;
    Value value_;
};

// The road of one statement (EXPLAIN aside). A plain statement over one
// table streams from it unless one of its indexes narrows it or gives its
// order; everything else runs through the query engine.
std::unique_ptr<ResultSet> prepareStatement(Database& database, std::string_view sqlText,
                                            sql::MemoryBudget budget) {
    std::optional<sql::SelectStatement> simple;
    try {
        simple = sql::parse(sqlText);
    } catch (const DriverError&) {
        // Not a plain single-table statement: the engine parses it again and
        // reports its own errors.
    }
    if (simple) {
        // A crosstab query runs on its own, not inside another statement.
        const bool wholeSource = simple->allColumns && !simple->top && !simple->where &&
                                 simple->orderBy.empty() && simple->tableAlias.empty();
        const bool narrowedOrOrdered = simple->where || !simple->orderBy.empty();
        const std::string source = simple->table;
        std::unique_ptr<QueryResult> plain;
        std::exception_ptr failure; // the plain road's error, unless the engine runs it
        try {
            plain = std::make_unique<QueryResult>(database, std::move(*simple), budget);
        } catch (const DriverError& error) {
            // Not a table: perhaps a saved query, which the engine runs.
            if (std::string_view(error.sqlstate()) != sqlstate::kTableNotFound)
                failure = std::current_exception();
            else if (wholeSource) {
                if (auto crosstab = prepareSavedCrosstab(database, source))
                    return crosstab;
            }
        }
        if (plain || failure) {
            // The engine is asked only where an index could serve: one the
            // table can search leads with a column WHERE reads or the
            // first ORDER BY key.
            if (narrowedOrOrdered && (failure || plain->mayReadAnIndex())) {
                try {
                    auto engine = std::make_unique<EngineResult>(
                        database, sql::ast::parseStatement(sqlText), budget);
                    if (engine->readsAnIndex())
                        return engine;
                } catch (const DriverError&) {
                    // The plain road reports the statement's errors in its own words.
                }
            }
            if (failure)
                std::rethrow_exception(failure);
            return plain;
        }
    }
    return std::make_unique<EngineResult>(database, sql::ast::parseStatement(sqlText), budget);
}

} // namespace

ColumnType ResultSet::parameterType(std::size_t) const {
    return textType();
}

std::unique_ptr<ResultSet> prepareQuery(Database& database, std::string_view sqlText,
                                        std::size_t memoryLimitBytes) {
    const sql::MemoryBudget budget{memoryLimitBytes};
    // EXPLAIN shows the plan of the road the statement itself would take.
    if (const auto explained = sql::ast::explainedStatement(sqlText)) {
        // EXPLAIN stands once, before the statement: the grammar says what
        // is wrong with a second one.
        if (sql::ast::explainedStatement(*explained))
            sql::ast::parseStatement(sqlText);
        return std::make_unique<PlanResult>(prepareStatement(database, *explained, budget)->plan());
    }
    return prepareStatement(database, sqlText, budget);
}

} // namespace kelvara::driver::odbc
