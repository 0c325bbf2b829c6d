// Runs a SELECT through the query engine: parse -> bind -> plan -> execute.
// A saved crosstab query named on its own runs from its own plan.
#include "driver/odbc/query_result.hpp"

#include "driver/core/error.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/core/text.hpp"
#include "driver/odbc/crosstab_result.hpp"
#include "driver/saved_queries/saved_query.hpp"
#include "driver/sql/bind/query_binder.hpp"
#include "driver/sql/execute/build_operators.hpp"
#include "driver/sql/execute/row_source.hpp"
#include "driver/sql/execute/table_source.hpp"
#include "driver/sql/jet/jet_values.hpp"
#include "driver/sql/parse/query_ast.hpp"
#include "driver/sql/plan/planner.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace kelvara::driver::odbc {
namespace {

// A parameter whose type nothing tells is described as text.
ColumnType textType() {
    ColumnInfo text;
    text.kind = ColumnKind::Text;
    text.maxLength = 255;
    return columnType(text);
}

// FROM's names: the database's tables, then its saved queries. A crosstab
// query runs only on its own: `alone` names the one a statement of the form
// SELECT * FROM name may read.
class DatabaseNames final : public sql::DatabaseTables {
public:
    DatabaseNames(Database& database, std::optional<std::string> alone)
        : DatabaseTables(database), alone_(std::move(alone)) {}
    std::optional<sql::SavedStatement> savedQuery(std::string_view name) override {
        const auto query = findSavedQuery(database(), name);
        if (!query)
            return std::nullopt;
        sql::SavedStatement saved;
        if (query->crosstab && query->defect.empty() && alone_ && equalText(*alone_, name)) {
            saved.crosstab = true;
            return saved;
        }
        checkRunnable(*query);
        saved.sql = query->markedStatement;
        saved.markerParameters = query->markerParameters;
        for (const QueryParameter& parameter : query->parameters) {
            saved.parameterNames.push_back(parameter.name);
            saved.parameterKinds.push_back(parameter.kind ? *parameter.kind : ColumnKind::Unsupported);
        }
        return saved;
    }

private:
    std::optional<std::string> alone_;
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
    // `names` gave the statement's tables to the binder and now opens them.
    EngineResult(std::unique_ptr<DatabaseNames> names, sql::LogicalQuery& query,
                 sql::MemoryBudget budget)
        : names_(std::move(names)) {
        parameterNames_ = query.parameterNames;
        for (const sql::ExprType& type : query.parameterTypes)
            parameterTypes_.push_back(describedType(type));
        describeColumns(query.columns);
        markStoredColumns(query);
        plan_.emplace(sql::buildOperators(sql::planQuery(query, budget), *names_));
        mayWarn_ = plan_->mayWarn();
        values_.resize(columns_.size());
    }

    const std::vector<ResultColumn>& columns() const override { return columns_; }

    std::vector<std::string> plan() const override { return plan_->explained(); }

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

    bool next() override { return plan_->next(); }

    // Asked of the plan value by value: a streamed table decodes only the
    // columns the client reads.
    const Value& value(std::size_t column) const override {
        return allStored_ ? plan_->value(column) : inColumnForm(column);
    }

    std::optional<std::size_t> writeText(std::size_t column, TextForm form, char* out,
                                         std::size_t room) const override {
        if (stored_[column] == 0)
            return std::nullopt;
        return plan_->writeText(column, form, out, room);
    }

private:
    // Kept out of value(), which a plain read of a table leaves at once.
    [[gnu::noinline]] const Value& inColumnForm(std::size_t column) const {
        const Value& value = plan_->value(column);
        if (stored_[column] != 0 || value.isNull() || fitsKind(value, kinds_[column]))
            return value;
        values_[column] = presented(value, kinds_[column]);
        return values_[column];
    }

    // The result columns that are a table's columns as stored, read by a
    // SELECT of one table: their values have their column's form already.
    void markStoredColumns(const sql::LogicalQuery& query) {
        stored_.assign(columns_.size(), 0);
        if (query.selects.size() != 1)
            return;
        const sql::LogicalSelect& select = query.selects.front();
        if (!select.from || select.from->kind != sql::LogicalFrom::Kind::Table || select.grouped)
            return;
        for (std::size_t i = 0; i < columns_.size() && i < select.outputs.size(); ++i) {
            const auto* column = std::get_if<sql::ColumnExpr>(&select.outputs[i]->node);
            stored_[i] = column && column->outerLevel == 0 &&
                         select.from->table->columns[column->slot].kind == kinds_[i];
        }
        allStored_ = std::all_of(stored_.begin(), stored_.end(), [](std::uint8_t s) { return s != 0; });
    }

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
        try {
            return sql::convertTo(value, kind);
        } catch (const DriverError&) {
            return value;
        }
    }

    std::unique_ptr<DatabaseNames> names_;
    std::vector<ResultColumn> columns_;
    std::vector<ColumnKind> kinds_; // of each result column
    std::vector<std::uint8_t> stored_; // per result column: see markStoredColumns
    bool allStored_ = false;
    std::optional<sql::OperatorTree> plan_;
    std::vector<ColumnType> parameterTypes_;
    std::vector<std::string> parameterNames_;
    std::vector<Value> parameters_;
    std::vector<std::string> warned_; // in this execution
    mutable std::vector<Value> values_; // those that take their column's form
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

// The name a statement of the form SELECT * FROM name reads, with nothing
// else: a saved crosstab query runs only so, on its own.
std::optional<std::string> wholeSource(const sql::ast::Statement& statement) {
    const sql::ast::Query& query = statement.query;
    if (query.selects.size() != 1 || !query.orderBy.empty())
        return std::nullopt;
    const sql::ast::Select& select = query.selects.front();
    const bool plain = !select.distinct && !select.distinctRow && !select.top && !select.where &&
                       select.groupBy.empty() && !select.having && select.items.size() == 1 &&
                       select.items.front().allColumns && select.items.front().star.empty();
    if (!plain || !select.from || select.from->kind != sql::ast::TableRef::Kind::Named ||
        !select.from->alias.empty())
        return std::nullopt;
    return select.from->name;
}

// The road of one statement (EXPLAIN aside): parse, bind, then a crosstab
// query named on its own runs from its own plan, anything else is planned
// and run.
std::unique_ptr<ResultSet> prepareStatement(Database& database, std::string_view sqlText,
                                            sql::MemoryBudget budget) {
    const sql::ast::Statement statement = sql::ast::parseStatement(sqlText);
    auto names = std::make_unique<DatabaseNames>(database, wholeSource(statement));
    sql::LogicalQuery query = sql::bindStatement(statement, *names);
    if (query.crosstab)
        return prepareSavedCrosstab(database, *query.crosstab);
    return std::make_unique<EngineResult>(std::move(names), query, budget);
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
