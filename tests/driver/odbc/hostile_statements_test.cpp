// Statements an attacker or a careless user may send: each ends with rows or
// with a clear SQLSTATE, also on the 1 MB stack of a client's worker thread.
#include "statement_fixture.hpp"

#include <functional>
#include <pthread.h>

namespace kelvara::test {
namespace {

// A client's worker thread may have 1 MB of stack. The address sanitizer's
// unoptimised build puts red zones around every local, so its frames are
// several times larger and the same depth needs a proportionally larger stack.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSmallStack = 8 * 1024 * 1024;
#else
constexpr std::size_t kSmallStack = 1024 * 1024;
#endif

// Runs `work` on a thread whose stack is kSmallStack bytes.
void onSmallStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, kSmallStack), 0);
    pthread_t thread;
    auto* job = new std::function<void()>(work);
    const int created = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            auto* owned = static_cast<std::function<void()>*>(argument);
            (*owned)();
            delete owned;
            return nullptr;
        },
        job);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(created, 0);
    pthread_join(thread, nullptr);
}

// first, then `separator next` count - 1 times.
std::string chain(const std::string& first, const std::string& separator, const std::string& next,
                  int count) {
    std::string text = first;
    for (int i = 1; i < count; ++i)
        text += separator + next;
    return text;
}

std::string nestedIn(int levels) {
    std::string text = "SELECT ID FROM People WHERE ID = 1";
    for (int i = 0; i < levels; ++i)
        text = "SELECT ID FROM People WHERE ID IN (" + text + ")";
    return text;
}

// ID IN (1, 2, ... count), over the column or an expression of it.
std::string longInList(const std::string& subject, int count) {
    std::string text = "SELECT Count(*) FROM People WHERE " + subject + " IN (1";
    for (int i = 2; i <= count; ++i)
        text += ", " + std::to_string(i);
    return text + ")";
}

// A text of 65,535 characters joined to itself `times` times by `op`, one
// derived table around the other, and its length.
std::string doubled(const char* op, int times) {
    std::string text = "SELECT String(65535, 'x') AS t FROM People WHERE ID = 1";
    for (int i = 0; i < times; ++i)
        text = std::string("SELECT t ") + op + " t AS t FROM (" + text + ") AS d";
    return "SELECT Len(t) FROM (" + text + ") AS d";
}

struct HostileCase {
    const char* name;
    std::function<std::string()> statement;
    const char* state;      // "" when the statement gives rows
    const char* firstValue; // of the first row, when it gives rows
};

class HostileStatement : public StatementOn, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileStatement, EndsCleanlyOnASmallStack) {
    const HostileCase& c = GetParam();
    const std::string statement = c.statement();
    std::string state = "<none>";
    std::string value;
    onSmallStack([&] {
        if (SQL_SUCCEEDED(run(statement))) {
            state = "";
            if (SQL_SUCCEEDED(SQLFetch(stmt)))
                value = text(1);
            else
                state = firstState();
        } else {
            state = firstState();
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
    });
    EXPECT_EQ(state, c.state);
    if (*c.state == '\0') {
        EXPECT_EQ(value, c.firstValue);
    }
    // The connection goes on working.
    ASSERT_EQ(run("SELECT Count(*) FROM People"), SQL_SUCCESS);
    EXPECT_EQ(readAll(), (std::vector<std::vector<std::string>>{{"1000"}}));
}

constexpr int kLong = 15863;

INSTANTIATE_TEST_SUITE_P(
    Statements, HostileStatement,
    ::testing::Values(
        HostileCase{"LongAnd",
                    [] { return "SELECT ID FROM People WHERE " + chain("ID = 7", " AND ", "ID = 7", kLong); },
                    "", "7"},
        HostileCase{"LongOr",
                    [] { return "SELECT ID FROM People WHERE " + chain("ID = 7", " OR ", "ID = -1", kLong); },
                    "", "7"},
        HostileCase{"LongSum",
                    [] { return "SELECT " + chain("ID", " + ", "1", kLong) + " FROM People WHERE ID = 1"; },
                    "", "15863"},
        HostileCase{"LongConcatenation",
                    [] { return "SELECT Len(" + chain("'ab'", " & ", "'ab'", kLong) + ") FROM People WHERE ID = 1"; },
                    "", "31726"},
        HostileCase{"SumAddsFromTheLeft",
                    [] { return std::string("SELECT '1' + '2' + 3 + '4' FROM People WHERE ID = 1"); },
                    "", "19"},
        HostileCase{"LongAlternatingChainIsTooDeep",
                    [] { return "SELECT " + chain("ID", " - 1 + ", "1", kLong) + " FROM People"; },
                    "42000", ""},
        HostileCase{"LongComparisonChainIsTooDeep",
                    [] { return "SELECT ID FROM People WHERE " + chain("ID", " = ", "ID", kLong); },
                    "42000", ""},
        HostileCase{"LongInListThroughTheIndex", [] { return longInList("ID", 100000); }, "", "1000"},
        HostileCase{"LongInListOfAnExpression", [] { return longInList("ID + 0", 100000); }, "", "1000"},
        HostileCase{"DeepInSubqueries", [] { return nestedIn(6156); }, "42000", ""},
        HostileCase{"InSubqueriesAtTheLimit", [] { return nestedIn(200); }, "", "1"},
        HostileCase{"InSubqueriesPastTheLimit", [] { return nestedIn(201); }, "42000", ""},
        HostileCase{"DerivedTablesAtTheLimit",
                    [] {
                        std::string text = "SELECT ID FROM People WHERE ID = 2";
                        for (int i = 0; i < 200; ++i)
                            text = "SELECT ID FROM (" + text + ") AS d";
                        return text;
                    },
                    "", "2"},
        HostileCase{"DeepParentheses",
                    [] { return "SELECT ID FROM People WHERE " + std::string(100000, '(') + "ID = 1"; },
                    "42000", ""},
        HostileCase{"DeepNot",
                    [] { return "SELECT ID FROM People WHERE " + chain("NOT", " ", "NOT", 100000) + " ID = 1"; },
                    "42000", ""},
        HostileCase{"DeepFunctions",
                    [] { return "SELECT " + chain("Abs(", "", "Abs(", 100000) + "1" + std::string(100000, ')') + " FROM People"; },
                    "42000", ""},
        HostileCase{"TextDoubledPastTheMemoryLimit",
                    [] { return doubled("&", 40); },
                    "HY001", ""},
        HostileCase{"TextAddedPastTheMemoryLimit",
                    [] { return doubled("+", 40); },
                    "HY001", ""},
        HostileCase{"ReplaceGrowingPastTheMemoryLimit",
                    [] {
                        return std::string("SELECT Len(Replace(String(65535, 'x'), 'x', "
                                           "String(65535, 'y'))) FROM People WHERE ID = 1");
                    },
                    "HY001", ""},
        HostileCase{"TextDoubledWithinTheMemoryLimit",
                    [] { return doubled("&", 6); },
                    "", "4194240"},
        HostileCase{"DeepDerivedTables",
                    [] {
                        std::string text = "SELECT ID FROM People";
                        for (int i = 0; i < 5000; ++i)
                            text = "SELECT ID FROM (" + text + ") AS d";
                        return text;
                    },
                    "42000", ""}),
    [](const ::testing::TestParamInfo<HostileCase>& param) { return param.param.name; });

} // namespace
} // namespace kelvara::test
