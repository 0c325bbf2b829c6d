// What binding and planning make of plain statements over the sample
// table: the columns they return and read, the conditions known before any
// row is read, and the criteria Access refuses, each error naming its
// culprit.
#include "driver/core/error.hpp"
#include "driver/sql/execute/compiled_filter.hpp"
#include "driver/sql/execute/build_operators.hpp"
#include "driver/sql/parse/query_ast.hpp"
#include "driver/sql/plan/planner.hpp"
#include "test_rows.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>

namespace kelvara::driver::sql {
namespace {

using test::bindSample;
using test::columnIndex;
using test::sampleColumns;

// The table column each result column reads.
std::vector<std::size_t> outputColumns(const LogicalQuery& query) {
    std::vector<std::size_t> columns;
    const LogicalSelect& select = query.selects.front();
    for (std::size_t i = 0; i < select.visible; ++i)
        columns.push_back(std::get<ColumnExpr>(select.outputs[i]->node).slot);
    return columns;
}

std::vector<std::size_t> readColumns(const LogicalQuery& query) {
    std::vector<std::size_t> columns;
    const std::vector<bool>& used = query.selects.front().from->used;
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (used[i])
            columns.push_back(i);
    }
    return columns;
}

TEST(SampleBinding, AllColumnsInTableOrder) {
    const LogicalQuery query = bindSample("select * from T");
    std::vector<std::size_t> all(sampleColumns().size());
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(outputColumns(query), all);
    EXPECT_TRUE(query.selects.front().order.empty());
    EXPECT_FALSE(query.selects.front().top.has_value());
}

TEST(SampleBinding, NamesMatchWithoutRegardToCaseQuotesOrQualifier) {
    const LogicalQuery query =
        bindSample("select TOP 7 id, [NAME], `ÜNÏCODE NÄME`, \"price\", t.Qty, `T`.`flag` from t");
    const std::vector<std::size_t> expected = {columnIndex("Id"),           columnIndex("Name"),
                                               columnIndex("Ünïcode Näme"), columnIndex("Price"),
                                               columnIndex("Qty"),          columnIndex("Flag")};
    EXPECT_EQ(outputColumns(query), expected);
    EXPECT_EQ(query.selects.front().top, 7U);
}

TEST(SampleBinding, AliasQualifiesColumns) {
    const LogicalQuery query = bindSample("select x.Id from T as x where x.Qty = 1 order by X.Name");
    EXPECT_EQ(outputColumns(query), std::vector<std::size_t>{columnIndex("Id")});
    EXPECT_FALSE(query.selects.front().order.empty());
}

TEST(SampleBinding, ReadColumnsCoverOutputConditionAndOrder) {
    const LogicalQuery query =
        bindSample("select Name, Id from T where Qty > 1 or Price = Amount order by When");
    std::vector<std::size_t> expected = {columnIndex("Name"),   columnIndex("Id"),
                                         columnIndex("Qty"),    columnIndex("Price"),
                                         columnIndex("Amount"), columnIndex("When")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(readColumns(query), expected);
}

// The filter a plain read compiles: constant terms fold before any row is
// read, and it decodes first only the columns its terms still read.
TEST(SampleBinding, ConstantConditionsFoldBeforeAnyRowIsRead) {
    struct Case {
        const char* where;
        bool neverMatches;
        std::vector<std::string> conditionColumns;
    };
    const Case cases[] = {
        {"1 = 0", true, {}},
        {"0 = 1", true, {}},
        {"NULL = NULL", true, {}},
        {"Id = 1 AND 1 = 0", true, {}},
        {"NOT (1 = 1 OR Id = 1)", true, {}},
        {"Name = NULL", true, {}},
        {"1 = 1", false, {}},
        {"Id = 1 OR 1 = 0", false, {"Id"}},
        {"Id = 1 OR 1 = 1", false, {}},
        {"Name LIKE 'a*' AND (Qty = Small OR Price IN (1, 2)) AND When IS NULL",
         false,
         {"Small", "Qty", "Price", "When", "Name"}},
    };
    for (const Case& c : cases) {
        LogicalQuery query = bindSample(std::string("select Id from T where ") + c.where);
        std::vector<BoundExprPtr> terms;
        terms.push_back(std::move(query.selects.front().where));
        const auto filter = CompiledFilter::compile(terms);
        ASSERT_TRUE(filter.has_value()) << c.where;
        EXPECT_EQ(filter->neverMatches(), c.neverMatches) << c.where;
        std::vector<std::size_t> expected;
        for (const auto& name : c.conditionColumns)
            expected.push_back(columnIndex(name));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filter->columns(), expected) << c.where;
    }
}

TEST(SampleBinding, OrderByNumberRefersToTheSelectList) {
    const LogicalQuery query = bindSample("select Name, Id from T order by 2 desc");
    const std::vector<SortKey>& order = query.selects.front().order;
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order.front().slot, 1u);
    EXPECT_TRUE(order.front().descending);
}

// A plain read streams: the filter's columns are decoded for every row,
// the others only for the rows that match, and only when asked for.
TEST(SampleBinding, StreamedReadDecodesWhatItIsAskedFor) {
    std::vector<std::vector<Value>> rows(3, test::sampleRow());
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i][columnIndex("Id")] = test::integerValue(static_cast<std::int64_t>(i));
    for (const char* sql : {"select * from T where Id = 1", "select top 5 * from T where Id = 1"}) {
        std::vector<std::size_t> reads;
        test::SampleTable table(rows, &reads);
        LogicalQuery query = bindStatement(ast::parseStatement(sql), table);
        OperatorTree plan = buildOperators(planQuery(query), table);
        EXPECT_NE(plan.explained().back().find("(streamed, values decoded on first use, compiled filter)"),
                  std::string::npos)
            << sql;
        const std::vector<Value> parameters;
        plan.open(parameters);
        ASSERT_TRUE(plan.next()) << sql;
        EXPECT_EQ(plan.value(columnIndex("Name")).bytes, "Émile Zola");
        EXPECT_EQ(plan.value(columnIndex("Name")).bytes, "Émile Zola");
        EXPECT_FALSE(plan.next()) << sql;
        reads.resize(sampleColumns().size());
        EXPECT_EQ(reads[columnIndex("Id")], 3u) << sql;
        EXPECT_EQ(reads[columnIndex("Name")], 1u) << sql;
        EXPECT_EQ(reads[columnIndex("Notes")], 0u) << sql;
    }
}

struct ErrorCase {
    const char* sql;
    const char* sqlstate;
    const char* messagePart;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.sql;
}

class BindErrors : public testing::TestWithParam<ErrorCase> {};

// Most are refused when the statement is bound; a lone text column used as
// a condition when the first row is read.
TEST_P(BindErrors, NameTheCulprit) {
    const std::vector<std::vector<Value>> rows = {test::sampleRow()};
    try {
        LogicalQuery query = bindSample(GetParam().sql, rows);
        OperatorTree plan = test::sampleOperators(query, rows);
        const std::vector<Value> parameters;
        plan.open(parameters);
        while (plan.next())
            (void)plan.row();
        FAIL() << "ran: " << GetParam().sql;
    } catch (const DriverError& error) {
        EXPECT_STREQ(error.sqlstate(), GetParam().sqlstate) << GetParam().sql;
        EXPECT_NE(std::string(error.what()).find(GetParam().messagePart), std::string::npos)
            << GetParam().sql << " -> " << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BindErrors,
    testing::Values(
        ErrorCase{"select Nmae from T", "42S22", "'Nmae' in table 'T'"},
        ErrorCase{"select * from T where Nmae = 1", "42S22", "'Nmae'"},
        ErrorCase{"select * from T order by Nmae", "42S22", "'Nmae'"},
        ErrorCase{"select Other.Id from T", "42S22", "'Other.Id'"},
        ErrorCase{"select x.Id from T as x where y.Id = 1", "42S22", "'y.Id'"},
        ErrorCase{"select u.* from T", "42S22", "'u'"},
        ErrorCase{"select * from T order by 30", "42S22", "ORDER BY 30"},
        ErrorCase{"select Id from T order by 2", "42S22", "ORDER BY 2"},
        // Access refuses comparisons across types: "Data type mismatch".
        ErrorCase{"select * from T where Name = #2020-01-01#", "22018", "'Name'"},
        ErrorCase{"select * from T where Name = 5", "22018", "Data type mismatch"},
        ErrorCase{"select * from T where Notes > TRUE", "22018", "Data type mismatch"},
        ErrorCase{"select * from T where Id = 'x'", "22018", "the text 'x'"},
        ErrorCase{"select * from T where Price between 1 and 'z'", "22018", "Data type mismatch"},
        ErrorCase{"select * from T where When = 'yesterday'", "22018", "Data type mismatch"},
        ErrorCase{"select * from T where Flag = 'yes'", "22018", "Data type mismatch"},
        ErrorCase{"select * from T where Code = 'not a guid'", "22018", "Data type mismatch"},
        ErrorCase{"select * from T where Code = 1", "22018", "Data type mismatch"},
        ErrorCase{"select * from T where Blob = 'x'", "22018", "Data type mismatch"},
        ErrorCase{"select * from T where Name = Id", "22018", "column 'Id'"},
        ErrorCase{"select * from T where Code = Name", "22018", "Data type mismatch"},
        ErrorCase{"select * from T where 'a' = 1", "22018", "Data type mismatch"},
        ErrorCase{"select * from T where When like '2020*'", "22018", "LIKE"},
        ErrorCase{"select * from T where Name like 5", "22018", "LIKE"},
        ErrorCase{"select * from T where Name", "22018", "Data type mismatch"},
        ErrorCase{"select * from T where Name in ('a', 1)", "22018", "Data type mismatch"},
        ErrorCase{"select * from T where Name like '[abc'", "42000", "'[abc'"}));

} // namespace
} // namespace kelvara::driver::sql
