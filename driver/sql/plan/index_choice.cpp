/*
 * Picks the index to read a table through from WHERE's conjuncts in two passes. First each
 * conjunct that compares a column of the table with non-Null constants is folded into bounds per
 * column, keyed by the column's position in the table. Then each searchable index is ranked by the
 * bounds on its first column, and the lowest rank wins, the earlier index on a tie. The winner
 * becomes one key range, or a count of lookups and the IN list's values, which point into the
 * bound expressions and live only as long as they do.
 */
#include "driver/sql/plan/index_choice.hpp"

#include "driver/sql/parse/expr.hpp"

#include <map>

namespace kelvara::driver::sql {
namespace {

// What the conditions say about one column.
struct ColumnBounds {
    std::optional<KeyBound> low, high;
    bool equality = false;
    std::vector<const Value*> inList; // from IN; wins over the bounds
};

// A Null constant gives nothing, so "x = NULL" narrows no index.
const Value* constantOf(const BoundExpr& expr) {
    const auto* constant = std::get_if<ConstantExpr>(&expr.node);
    return constant && !constant->value.isNull() ? &constant->value : nullptr;
}

// The table column an expression reads, when it is a plain column of its row.
std::optional<std::size_t> columnOf(const BoundExpr& expr, std::size_t offset, std::size_t width) {
    // Example: with offset 3 and width 5, slot 4 is table column 1 and slot 8 is none; columns of
    // an outer query never count.
    const auto* column = std::get_if<ColumnExpr>(&expr.node);
    if (!column || column->outerLevel != 0 || column->slot < offset || column->slot >= offset + width)
        return std::nullopt;
    return column->slot - offset;
}

void tightenLow(ColumnBounds& bounds, const Value& value, bool inclusive) {
    // Several lower bounds: the planner keeps the first; the filter above
    // applies them all.
    if (!bounds.low)
        bounds.low = KeyBound{value, inclusive};
}

void tightenHigh(ColumnBounds& bounds, const Value& value, bool inclusive) {
    if (!bounds.high)
        bounds.high = KeyBound{value, inclusive};
}

// `column op value`, with the column on either side.
void noteComparison(const CompareExpr& compare, std::size_t offset, std::size_t width,
                    std::map<std::size_t, ColumnBounds>& found) {
    // The column is tried on the left first; failing that the sides swap, so "5 < x" is noted as a
    // bound on x.
    auto column = columnOf(*compare.left, offset, width);
    const Value* value = constantOf(*compare.right);
    CompareOp op = compare.op;
    if (!column || !value) {
        column = columnOf(*compare.right, offset, width);
        value = constantOf(*compare.left);
        op = flipped(op); // the column moves to the left
    }
    if (!column || !value)
        return;
    // Creates the column's entry even for <>, whose empty bounds then rank as nothing.
    ColumnBounds& bounds = found[*column];
    switch (op) {
    case CompareOp::Equal:
        // An equality replaces any bounds noted before it, whichever conjunct came first.
        bounds.low = bounds.high = KeyBound{*value, true};
        bounds.equality = true;
        break;
    case CompareOp::Less:
    case CompareOp::LessEqual:
        tightenHigh(bounds, *value, op == CompareOp::LessEqual);
        break;
    case CompareOp::Greater:
    case CompareOp::GreaterEqual:
        tightenLow(bounds, *value, op == CompareOp::GreaterEqual);
        break;
    case CompareOp::NotEqual:
        break;
    }
}

void noteConjunct(const BoundExpr& term, std::size_t offset, std::size_t width,
                  std::map<std::size_t, ColumnBounds>& found) {
    if (const auto* compare = std::get_if<CompareExpr>(&term.node)) {
        noteComparison(*compare, offset, width, found);
    } else if (const auto* between = std::get_if<BetweenExpr>(&term.node); between && !between->negated) {
        const auto column = columnOf(*between->subject, offset, width);
        const Value* low = constantOf(*between->low);
        const Value* high = constantOf(*between->high);
        if (column && low && high) {
            tightenLow(found[*column], *low, true);
            tightenHigh(found[*column], *high, true);
        }
    } else if (const auto* in = std::get_if<InListExpr>(&term.node); in && !in->negated) {
        const auto column = columnOf(*in->subject, offset, width);
        // An empty list, or any item that is not a non-Null constant, drops the whole IN; a later
        // IN on the same column replaces an earlier one.
        if (!column || in->items.empty())
            return;
        std::vector<const Value*> values;
        values.reserve(in->items.size());
        for (const BoundExprPtr& item : in->items) {
            const Value* value = constantOf(*item);
            if (!value)
                return;
            values.push_back(value);
        }
        found[*column].inList = std::move(values);
    }
}

// Lower is better; none for conditions no index narrows.
std::optional<int> rank(const ColumnBounds& bounds, const IndexInfo& index) {
    // Ranks from 0 to 5: equality 0 or 1, IN 2 or 3, two bounds 4 or 5, the lower of each pair for
    // a primary key or unique index; a bound on one side only ranks nothing.
    const int uniqueFirst = index.primaryKey || index.unique ? 0 : 1;
    if (bounds.equality)
        return 0 + uniqueFirst;
    if (!bounds.inList.empty())
        return 2 + uniqueFirst;
    if (bounds.low && bounds.high)
        return 4 + uniqueFirst;
    return std::nullopt;
}

std::string describe(const TableSchema& table, const IndexInfo& index, const ColumnBounds& bounds) {
    const std::string column = table.columns[index.columns.front()].name;
    const std::string what =
        bounds.equality          ? column + " equal to a value"
        : !bounds.inList.empty() ? column + " in a list of " + std::to_string(bounds.inList.size())
                                 : column + " between two bounds";
    return "Index seek " + table.name + " using " + index.name + " (" + what + ")";
}

} // namespace

std::optional<IndexChoice> chooseIndex(const TableSchema& table,
                                       const std::vector<BoundExprPtr>& where, std::size_t offset,
                                       std::size_t width) {
    // No index, or none whose first column ranks, gives no choice.
    if (table.indexes.empty())
        return std::nullopt;
    std::map<std::size_t, ColumnBounds> found;
    for (const BoundExprPtr& term : where) {
        if (term)
            noteConjunct(*term, offset, width, found);
    }
    std::optional<IndexChoice> best;
    const ColumnBounds* bestBounds = nullptr;
    int bestRank = 0;
    for (std::size_t i = 0; i < table.indexes.size(); ++i) {
        const IndexInfo& index = table.indexes[i];
        // searchable runs parallel to indexes, one flag per index.
        if (index.columns.empty() || !table.searchable[i])
            continue;
        const auto bounds = found.find(index.columns.front());
        if (bounds == found.end())
            continue;
        const auto score = rank(bounds->second, index);
        // Only a strictly lower rank replaces the best, so the earlier index keeps a tie.
        if (!score || (best && *score >= bestRank))
            continue;
        IndexChoice choice;
        choice.index = i;
        // An equality or a pair of bounds is one range; an IN leaves the ranges empty and counts
        // its values as lookups.
        if (bounds->second.equality || bounds->second.inList.empty())
            choice.ranges.push_back(KeyRange{bounds->second.low, bounds->second.high});
        else
            choice.lookups = bounds->second.inList.size();
        choice.pointLookups = bounds->second.equality || !bounds->second.inList.empty();
        choice.description = describe(table, index, bounds->second);
        best = std::move(choice);
        bestRank = *score;
        // Stays valid: std::map keeps its nodes in place and nothing is inserted after the first
        // pass.
        bestBounds = &bounds->second;
    }
    // Only the winner's IN pointers are copied, once, after the loop; an empty range list means
    // the winner came from an IN.
    if (best && best->ranges.empty())
        best->listed = bestBounds->inList;
    return best;
}

bool joinableByIndex(ColumnKind kind) {
    // Only these four kinds qualify; any other kind, text included, is not looked up by a join.
    return kind == ColumnKind::Int16 || kind == ColumnKind::Int32 || kind == ColumnKind::Float32 ||
           kind == ColumnKind::Float64;
}

} // namespace kelvara::driver::sql
