#include "driver/saved_queries/from_clause.hpp"

#include "driver/core/text.hpp"
#include "driver/saved_queries/jet_names.hpp"

#include <memory>

namespace kelvara::driver::detail {
namespace {

// A table, query or subquery in FROM, or the join of two such sources.
struct Source {
    std::string name; // the name joins refer to it by: its alias, else its table
    std::string text; // how a single source is written
    std::unique_ptr<Source> left;
    std::unique_ptr<Source> right;
    std::string joinKeyword;             // "INNER JOIN"...; empty for a single source
    std::vector<std::string> conditions; // ON conditions, combined with AND

    bool isJoin() const { return left != nullptr; }

    bool holds(const std::string& wanted) const {
        return isJoin() ? left->holds(wanted) || right->holds(wanted) : equalText(name, wanted);
    }

    void write(std::string& out, bool nested) const {
        if (!isJoin()) {
            out += text;
            return;
        }
        if (nested) {
            out += '(';
        }
        left->write(out, true);
        out += ' ' + joinKeyword + ' ';
        right->write(out, true);
        out += " ON " + onText();
        if (nested) {
            out += ')';
        }
    }

    std::string onText() const {
        if (conditions.size() == 1) {
            return conditions.front();
        }
        std::string out = "(";
        for (std::size_t i = 0; i < conditions.size(); ++i) {
            out += (i == 0 ? "" : ") AND (") + conditions[i];
        }
        return out + ")";
    }
};

using SourceList = std::vector<std::unique_ptr<Source>>;

std::unique_ptr<Source> single(std::string name, std::string text) {
    auto source = std::make_unique<Source>();
    source->name = std::move(name);
    source->text = std::move(text);
    return source;
}

// Name1 is a table or query; Expression alone is a subquery; both name a
// table in another database file.
std::unique_ptr<Source> tableSource(const DefinitionRow& row) {
    std::string text;
    if (!row.name1.empty() && !row.expression.empty()) {
        text = "[" + row.expression + "]." + quotedName(row.name1);
    } else if (!row.name1.empty()) {
        text = quotedName(row.name1);
    } else if (!row.expression.empty()) {
        text = "(" + row.expression + ")";
    } else {
        throw DefinitionDefect("a source in FROM has neither a name nor a subquery");
    }
    if (!row.name2.empty()) {
        text += " AS " + quotedName(row.name2);
    }
    return single(row.name2.empty() ? row.name1 : row.name2, std::move(text));
}

std::string joinKeyword(std::int32_t type) {
    switch (type) {
    case 1:
        return "INNER JOIN";
    case 2:
        return "LEFT JOIN";
    case 3:
        return "RIGHT JOIN";
    default:
        throw DefinitionDefect("a join has the unknown type " + std::to_string(type));
    }
}

std::size_t find(const SourceList& sources, const std::string& name) {
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (sources[i]->holds(name)) {
            return i;
        }
    }
    return sources.size();
}

// Removes the source holding `name` from the list; a name that no Table row
// lists still stands for a table of that name.
std::unique_ptr<Source> takeSource(SourceList& sources, const std::string& name) {
    const std::size_t index = find(sources, name);
    if (index == sources.size()) {
        return single(name, quotedName(name));
    }
    std::unique_ptr<Source> source = std::move(sources[index]);
    sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(index));
    return source;
}

void addJoin(SourceList& sources, const DefinitionRow& join) {
    const std::string keyword = joinKeyword(join.flag);
    const std::size_t leftIndex = find(sources, join.name1);
    if (leftIndex < sources.size() && leftIndex == find(sources, join.name2)) {
        Source& existing = *sources[leftIndex];
        if (!existing.isJoin() || existing.joinKeyword != keyword) {
            throw DefinitionDefect("the joins between " + join.name1 + " and " + join.name2 +
                                   " disagree");
        }
        // Access lists the conditions of one join last stored first.
        existing.conditions.insert(existing.conditions.begin(), join.expression);
        return;
    }
    auto joined = std::make_unique<Source>();
    joined->left = takeSource(sources, join.name1);
    joined->right = takeSource(sources, join.name2);
    joined->joinKeyword = keyword;
    joined->conditions.push_back(join.expression);
    sources.push_back(std::move(joined));
}

} // namespace

std::string fromClause(const std::vector<const DefinitionRow*>& tables,
                       const std::vector<const DefinitionRow*>& joins) {
    SourceList sources;
    for (const DefinitionRow* table : tables) {
        sources.push_back(tableSource(*table));
    }
    for (const DefinitionRow* join : joins) {
        addJoin(sources, *join);
    }
    std::string out;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (i != 0) {
            out += ", ";
        }
        sources[i]->write(out, false);
    }
    return out;
}

} // namespace kelvara::driver::detail
