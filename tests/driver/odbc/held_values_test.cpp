// Values of every kind Access stores come through the rows a hash join and
// a grouping hold as a plain read gives them, through the driver manager.
#include "odbc_client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvara::test {
namespace {

// Every column of AllTypes (Nulls, long Memo and OLE values, Decimal, GUID,
// dates before 1900 and in 9999) and a text holding Chr(0).
const std::string kColumns = "ID, Name, Notes, Tiny, Small, Big, Ratio, Amount, Price, Exact, Stamp, "
                             "Flag, Blob, Guid, Zero";
const std::string kAllTypes = "(select *, Name & Chr(0) & Notes as Zero from AllTypes)";

class HeldValuesThroughTheDriver : public ::testing::Test {
protected:
    void SetUp() override {
        client.setReadOn(true);
        client.open(connectionText(fixture("fixtures.mdb")));
        plain = client.query("select " + kColumns + " from " + kAllTypes + " as t");
        ASSERT_EQ(plain.size(), 8u);
        ASSERT_EQ(plain[0].back(), std::string("Alice\0Short note", 16));
    }

    ExportClient client;
    std::vector<Row> plain;
};

TEST_F(HeldValuesThroughTheDriver, SurviveTheBuildSideOfAHashJoin) {
    for (const char* join : {"inner", "left"}) {
        const std::string sql = "select b.* from AllTypes as a " + std::string(join) + " join " +
                                kAllTypes + " as b on a.ID = b.ID";
        EXPECT_NE(planOf(client, sql).find("Hash join"), std::string::npos) << sql;
        EXPECT_EQ(client.query(sql), plain) << join;
    }
}

TEST_F(HeldValuesThroughTheDriver, SurviveAsTheKeysOfGroups) {
    const std::string sql =
        "select " + kColumns + " from " + kAllTypes + " as t group by " + kColumns;
    EXPECT_EQ(client.query(sql), plain);
}

} // namespace
} // namespace kelvara::test
