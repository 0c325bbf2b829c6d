// A crosstab query turns the values of one column into column headings:
// one grouped query gives the rows, another the value of each cell, and this
// result lays the cells out beside the row headings.
#include "driver/odbc/crosstab_result.hpp"

#include "driver/core/error.hpp"
#include "driver/core/format.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/core/text.hpp"
#include "driver/odbc/query_result.hpp"
#include "driver/sql/value_compare.hpp"

#include <algorithm>
#include <map>

namespace kelvara::driver::odbc {
namespace {

// The heading Access gives the column of Null values.
constexpr char kNullHeading[] = "<>";

std::string characterForm(const Value& value) {
    std::string text;
    appendCharacterForm(value, text);
    return text;
}

// Groups compare text without regard to case, so the two queries may hand
// the same group different spellings; the key folds them together.
void appendKey(const Value& value, std::string& key) {
    key += static_cast<char>('A' + static_cast<int>(value.type));
    key += value.type == Value::Type::Text ? foldText(value.bytes) : characterForm(value);
    key += '\x1f';
}

class CrosstabResult final : public ResultSet {
public:
    CrosstabResult(Database& database, const CrosstabPlan& plan)
        : plan_(plan), rows_(prepareQuery(database, plan.rowStatement)) {
        std::unique_ptr<ResultSet> cells = prepareQuery(database, plan.cellStatement);
        loadCells(*cells);
        describeColumns(*cells);
        current_.resize(columns_.size());
    }

    const std::vector<ResultColumn>& columns() const override { return columns_; }
    void start() override { rows_->start(); }

    bool next() override {
        if (!rows_->next()) {
            return false;
        }
        std::string key;
        for (std::size_t i = 0; i < plan_.keyCount; ++i) {
            appendKey(rows_->value(plan_.headingCount + i), key);
        }
        for (std::size_t i = 0; i < plan_.headingCount; ++i) {
            current_[i] = rows_->value(i);
        }
        for (std::size_t h = 0; h < headings_.size(); ++h) {
            const auto cell = cells_.find(key + std::to_string(h));
            current_[plan_.headingCount + h] = cell == cells_.end() ? Value() : cell->second;
        }
        return true;
    }

    const Value& value(std::size_t column) const override { return current_[column]; }

private:
    // Reads every cell, keyed by its row's key and its column, and finds the
    // column headings when the query does not list them.
    void loadCells(ResultSet& cells) {
        const std::size_t headingColumn = plan_.keyCount;
        std::vector<std::pair<std::string, Value>> read; // row key, value
        std::vector<Value> headingValues;
        cells.start();
        while (cells.next()) {
            std::string key;
            for (std::size_t i = 0; i < plan_.keyCount; ++i) {
                appendKey(cells.value(i), key);
            }
            headingValues.push_back(cells.value(headingColumn));
            read.emplace_back(std::move(key), cells.value(headingColumn + 1));
        }
        headings_ = plan_.fixedHeadings.empty() ? headingsOf(headingValues) : plan_.fixedHeadings;
        for (std::size_t i = 0; i < read.size(); ++i) {
            const std::optional<std::size_t> column = columnOf(headingValues[i]);
            if (column) {
                cells_[read[i].first + std::to_string(*column)] = std::move(read[i].second);
            }
        }
    }

    // The distinct column headings in ascending order, Null first.
    static std::vector<std::string> headingsOf(std::vector<Value> values) {
        std::stable_sort(values.begin(), values.end(), [](const Value& a, const Value& b) {
            if (a.isNull() || b.isNull()) {
                return a.isNull() && !b.isNull();
            }
            return sql::compareValues(a, b) < 0;
        });
        std::vector<std::string> headings;
        for (const Value& value : values) {
            const std::string heading = value.isNull() ? kNullHeading : characterForm(value);
            if (headings.empty() || !equalText(headings.back(), heading)) {
                headings.push_back(heading);
            }
        }
        return headings;
    }

    // A cell whose heading the query's list leaves out is not shown.
    std::optional<std::size_t> columnOf(const Value& headingValue) const {
        const std::string heading = headingValue.isNull() ? kNullHeading : characterForm(headingValue);
        for (std::size_t i = 0; i < headings_.size(); ++i) {
            if (equalText(headings_[i], heading)) {
                return i;
            }
        }
        return std::nullopt;
    }

    void describeColumns(const ResultSet& cells) {
        const auto& rowColumns = rows_->columns();
        columns_.assign(rowColumns.begin(),
                        rowColumns.begin() + static_cast<std::ptrdiff_t>(plan_.headingCount));
        ResultColumn cell = cells.columns().at(plan_.keyCount + 1);
        cell.tableName.clear();
        cell.nullable = true; // a row may have no value under a heading
        cell.autoUnique = false;
        for (const std::string& heading : headings_) {
            cell.name = heading;
            columns_.push_back(cell);
        }
    }

    CrosstabPlan plan_;
    std::unique_ptr<ResultSet> rows_;
    std::vector<std::string> headings_;
    std::map<std::string, Value> cells_;
    std::vector<ResultColumn> columns_;
    std::vector<Value> current_;
};

} // namespace

std::unique_ptr<ResultSet> prepareCrosstab(Database& database, const CrosstabPlan& plan) {
    return std::make_unique<CrosstabResult>(database, plan);
}

std::unique_ptr<ResultSet> prepareSavedCrosstab(Database& database, std::string_view name) {
    const std::optional<SavedQuery> query = findSavedQuery(database, name);
    if (!query || !query->crosstab) {
        return nullptr;
    }
    if (!query->parameters.empty()) {
        throw DriverError(sqlstate::kOptionalFeatureNotImplemented,
                          "The saved query '" + query->name +
                              "' is a crosstab query with parameters: such queries are not yet "
                              "supported.");
    }
    return prepareCrosstab(database, *query->crosstab);
}

} // namespace kelvara::driver::odbc
