// Crosstab results whose column headings come from the data: Northwind's
// customers counted by country (rows) and region (columns).
#include "driver/odbc/crosstab_result.hpp"
#include "driver/core/format.hpp"
#include "tests/support/shared_files.hpp"

#include <gtest/gtest.h>

#include <map>

namespace kelvara::driver::odbc {
namespace {

const std::string kNorthwind = "fixtures/real/nwind.mdb";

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
    CrosstabPlan plan;
    plan.rowStatement = "SELECT Country, Country FROM Customers GROUP BY Country ORDER BY Country";
    plan.headingCount = 1;
    plan.cellStatement = "SELECT Country, Region, Count(*) FROM Customers GROUP BY Country, Region";
    plan.keyCount = 1;
    const auto result = prepareCrosstab(*database, plan);

    // 18 regions, in order without regard to case; "<>" for customers without one.
    const auto& columns = result->columns();
    ASSERT_EQ(columns.size(), 1U + 1U + 18U);
    EXPECT_EQ(columns[0].name, "Country");
    EXPECT_EQ(columns[1].name, "<>");
    EXPECT_EQ(columns[2].name, "AK");
    EXPECT_EQ(columns[5].name, "Co. Cork");
    EXPECT_EQ(columns.back().name, "WY");
    EXPECT_TRUE(columns[2].nullable);

    std::map<std::string, std::map<std::string, std::string>> cells; // country, region: count
    std::size_t rows = 0;
    result->start();
    while (result->next()) {
        ++rows;
        for (std::size_t c = 1; c < columns.size(); ++c) {
            if (!result->value(c).isNull())
                cells[text(result->value(0))][columns[c].name] = text(result->value(c));
        }
    }
    EXPECT_EQ(rows, 21U); // countries
    EXPECT_EQ(cells["Germany"], (std::map<std::string, std::string>{{"<>", "11"}}));
    EXPECT_EQ(cells["USA"], (std::map<std::string, std::string>{{"AK", "1"}, {"CA", "1"}, {"ID", "1"},
                                                                {"MT", "1"}, {"NM", "1"}, {"OR", "4"},
                                                                {"WA", "3"}, {"WY", "1"}}));
    // Run again: the same rows.
    result->start();
    ASSERT_TRUE(result->next());
    EXPECT_EQ(text(result->value(0)), "Argentina");
}

} // namespace
} // namespace kelvara::driver::odbc
