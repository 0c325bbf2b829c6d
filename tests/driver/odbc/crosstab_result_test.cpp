// Crosstab results whose column headings come from the data: Northwind's
// customers counted by country (rows) and region (columns).
#include "driver/odbc/crosstab_result.hpp"
#include "driver/core/error.hpp"
#include "driver/core/format.hpp"
#include "tests/support/shared_files.hpp"

#include <gtest/gtest.h>

#include <map>

namespace kelvara::driver::odbc {
namespace {

// A path relative to the shared files, resolved by test::sharedFile.
const std::string kNorthwind = "fixtures/real/nwind.mdb";

// Null is rendered as "<null>" so it cannot be mistaken for an empty text value.
std::string text(const Value& value) {
    if (value.isNull())
        return "<null>";
    std::string out;
    appendCharacterForm(value, out);
    return out;
}

TEST(CrosstabResult, HeadingsFromTheDataComeSortedWithNullFirst) {
    KELVARA_REQUIRE_SHARED_FILE(kNorthwind);
    const auto database = Database::open(test::sharedFile(kNorthwind), "");
    SavedQuery query;
    query.name = "Customers by Region";
    // The row statement gives one key and its heading per country. In the cell statement the first
    // keyCount columns are the key, followed by the column heading (Region) and the cell value
    // (the count).
    query.crosstab = CrosstabPlan{};
    CrosstabPlan& plan = *query.crosstab;
    plan.rowStatement = "SELECT Country, Country FROM Customers GROUP BY Country ORDER BY Country";
    plan.headingCount = 1;
    plan.cellStatement = "SELECT Country, Region, Count(*) FROM Customers GROUP BY Country, Region";
    plan.keyCount = 1;
    const auto result = prepareCrosstab(*database, query);

    // 18 regions, in order without regard to case; "<>" for customers without one.
    const auto& columns = result->columns();
    // One row-heading column, one column "<>" for customers whose Region is null, and the 18
    // regions.
    ASSERT_EQ(columns.size(), 1U + 1U + 18U);
    EXPECT_EQ(columns[0].name, "Country");
    EXPECT_EQ(columns[1].name, "<>");
    EXPECT_EQ(columns[2].name, "AK");
    EXPECT_EQ(columns[5].name, "Co. Cork");
    EXPECT_EQ(columns.back().name, "WY");
    // A heading column is nullable because a country need not have customers in every region.
    EXPECT_TRUE(columns[2].nullable);

    // Only non-null cells are recorded, so each country maps just the regions it has.
    std::map<std::string, std::map<std::string, std::string>> cells; // country, region: count
    std::size_t rows = 0;
    result->start();
    while (result->next()) {
        ++rows;
        // Starts at 1 to skip the Country column.
        for (std::size_t c = 1; c < columns.size(); ++c) {
            if (!result->value(c).isNull())
                cells[text(result->value(0))][columns[c].name] = text(result->value(c));
        }
    }
    EXPECT_EQ(rows, 21U); // countries
    // All 11 German customers have a null Region, so their count falls under "<>".
    EXPECT_EQ(cells["Germany"], (std::map<std::string, std::string>{{"<>", "11"}}));
    EXPECT_EQ(cells["USA"], (std::map<std::string, std::string>{{"AK", "1"}, {"CA", "1"}, {"ID", "1"},
                                                                {"MT", "1"}, {"NM", "1"}, {"OR", "4"},
                                                                {"WA", "3"}, {"WY", "1"}}));
    // Run again: the same rows.
    result->start();
    // After start the rows begin again at Argentina, the first country by ORDER BY.
    ASSERT_TRUE(result->next());
    EXPECT_EQ(text(result->value(0)), "Argentina");
}

// With parameters the cells are read at each execution, under the listed
// headings; a cell whose heading is not listed is left out.
TEST(CrosstabResult, ParametersReachBothStatementsAtEachExecution) {
    KELVARA_REQUIRE_SHARED_FILE(kNorthwind);
    const auto database = Database::open(test::sharedFile(kNorthwind), "");
    SavedQuery query;
    query.name = "Customers by Region";
    query.parameters.push_back({"Country pattern", "Text", ColumnKind::Text, 0, true});
    query.crosstab = CrosstabPlan{};
    CrosstabPlan& plan = *query.crosstab;
    plan.rowStatement = "SELECT Country, Country FROM Customers WHERE Country LIKE ? "
                        "GROUP BY Country ORDER BY Country";
    // The row statement's only marker takes parameter 0, and so does the cell statement's marker
    // below.
    plan.rowMarkers = {0};
    plan.headingCount = 1;
    plan.cellStatement = "SELECT Country, Region, Count(*) FROM Customers WHERE Country LIKE ? "
                         "GROUP BY Country, Region";
    plan.cellMarkers = {0};
    plan.keyCount = 1;
    // The listed headings replace those found in the data, giving 3 columns: Country, "<>" and
    // "SP".
    plan.fixedHeadings = {"<>", "SP"};
    const auto result = prepareCrosstab(*database, query);
    ASSERT_EQ(result->parameterCount(), 1U);
    ASSERT_EQ(result->columns().size(), 3U);
    EXPECT_EQ(result->columns()[2].name, "SP");
    // Before setParameters, start fails with 07002 and names the missing parameter.
    try {
        result->start();
        ADD_FAILURE() << "runs without its parameter";
    } catch (const DriverError& error) {
        EXPECT_STREQ(error.sqlstate(), "07002");
        EXPECT_STREQ(error.what(), "This query needs the parameter [Country pattern]");
    }
    // Sets the pattern, runs again and gives each row as "country|<>|SP".
    const auto rowsFor = [&](const char* pattern) {
        result->setParameters({Value::ofText(pattern)});
        result->start();
        std::vector<std::string> rows;
        while (result->next())
            rows.push_back(text(result->value(0)) + "|" + text(result->value(1)) + "|" +
                           text(result->value(2)));
        return rows;
    };
    // Brazil's three customers in RJ have no column.
    EXPECT_EQ(rowsFor("B*"), (std::vector<std::string>{"Belgium|2|<null>", "Brazil|<null>|6"}));
    // A country with no cells under the listed headings still has its row, with both cells null.
    EXPECT_EQ(rowsFor("Ven*"), (std::vector<std::string>{"Venezuela|<null>|<null>"}));
}

} // namespace
} // namespace kelvara::driver::odbc
