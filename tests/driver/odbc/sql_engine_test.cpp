// Jet SELECT statements through the driver manager, over Northwind. Every
// expected value was worked out by hand from the stored rows of nwind.mdb
// (830 orders, 91 customers, 9 employees, 2155 order lines, 77 products).
#include "statement_fixture.hpp"
#include "tests/support/shared_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvara::test {
namespace {

// The path is relative to the shared folder; sharedFile resolves it, and the requirement check in
// SetUp stops the test when the file is absent.
const std::string kNorthwind = "fixtures/real/nwind.mdb";

// Builds an expected row from literals in which nullptr stands for a Null value; values({"Fuller",
// nullptr}) is a row holding a name and a Null.
Row values(std::initializer_list<const char*> texts) {
    Row row;
    for (const char* text : texts)
        row.push_back(text == nullptr ? std::nullopt : std::optional<std::string>(text));
    return row;
}

// Each test opens its own ExportClient on Northwind. The helpers run SQL through it, and names
// reads the column descriptions of the most recent query, so names must come after the rows call
// it describes.
class NorthwindQueries : public ::testing::Test {
protected:
    void SetUp() override {
        KELVARA_REQUIRE_SHARED_FILE(kNorthwind);
        client.open(connectionText(sharedFile(kNorthwind)));
    }

    std::vector<Row> rows(const std::string& sql) { return client.query(sql); }

    // Gives the first column of the first row as text, or "<null>" when there is no row, no column
    // or a Null value. More than one row is recorded as a failure, but the first value is still
    // returned.
    std::string single(const std::string& sql) {
        const auto result = rows(sql);
        EXPECT_EQ(result.size(), 1u) << sql;
        if (result.empty() || result.front().empty() || !result.front().front())
            return "<null>";
        return *result.front().front();
    }

    std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (const ColumnDescription& column : client.columns())
            list.push_back(column.name);
        return list;
    }

    // A statement that should fail must make client.query throw DbError. If it returns rows
    // instead, a failure is recorded and an empty error comes back, so the caller's own checks
    // still run.
    DbError errorOf(const std::string& sql) {
        try {
            rows(sql);
        } catch (const DbError& error) {
            return error;
        }
        ADD_FAILURE() << "no error for " << sql;
        return DbError("", {});
    }

    ExportClient client;
};

struct ValueCase {
    const char* expression;
    const char* expected; // nullptr: Null
};

// Operators and Jet's type rules, one value each.
TEST_F(NorthwindQueries, ExpressionsFollowJetRules) {
    // Each expression runs as a SELECT without FROM, and single turns its one value into text. A
    // Null is compared as "<null>", the text single gives for it.
    const ValueCase cases[] = {
        {"7 \\ 2", "3"},                         // whole-number division
        {"7 Mod 3", "1"},
        {"7 / 2", "3.5"},                        // / always floating
        {"-2 ^ 2", "4"},                         // a literal's own minus binds first
        {"-(2) ^ 2", "-4"},                      // otherwise ^ binds tighter than minus
        {"'a' & Null", "a"},                     // & treats Null as ""
        {"'a' + Null", nullptr},                 // + propagates it
        {"'1' + 2", "3"},                        // text that is a number adds
        {"1 + 2 & 3", "33"},                     // & binds looser than +
        {"32767 + 1", "32768"},                  // Integer overflow goes on in Long
        {"2147483647 + 1", "2147483648"},        // and Long in Double
        {"CCur(0.1) + CCur(0.2)", "0.3000"},     // Currency exact to 4 decimals
        {"CCur(2.5) * CCur(0.0001)", "0.0002"},  // product rounded half to even
        {"CDec('0.1') + CDec('0.2')", "0.3"}, // Decimal exact, never through a double
        {"CDec('12345678901234567890.123') + 1", "12345678901234567891.123"},
        {"CDec('1.5') * CDec('-1.5')", "-2.25"},
        {"#1/1/1996# + 1", "1996-01-02 00:00:00"},
        {"#1/1/1996# - #12/31/1995#", "1"},
        {"1 BETWEEN 2 AND 0", "1"}, // bounds in either order
        {"Null = Null", nullptr},
        {"Not (Null = 1)", nullptr},
        {"(1 = 2) Or (Null = 1)", nullptr},
        {"(1 = 2) And (Null = 1)", "0"},
        {"'Abc' = 'aBC'", "1"},     // text compares without regard to case
        {"'é' > 'e' And 'é' < 'f'", "1"},
        {"'abc' LIKE 'A*'", "1"},
        {"'a1' LIKE 'a#'", "1"},
        {"'b' LIKE '[!a-c]'", "0"},
        {"'50%' LIKE '%[%]'", "1"},
        {"3 IN (1, 2, Null)", nullptr},
        {"3 NOT IN (1, 2)", "1"},
        {"True Xor False", "1"},
        {"True Eqv False", "0"},
    };
    for (const ValueCase& c : cases) {
        const std::string got = single(std::string("SELECT ") + c.expression);
        EXPECT_EQ(got, c.expected ? c.expected : "<null>") << c.expression;
    }
}

// A list of more than a few constants is looked up in a hash table; it must
// answer as comparing with each item does, which the same list answers when
// its first item is an expression rather than a constant.
TEST_F(NorthwindQueries, LongInListsAnswerAsComparingEachItemDoes) {
    // Each case gives the left side of IN, the list's first item and the rest of the list. Every
    // list has at least nine items, long enough for the hash lookup.
    const struct {
        const char* subject;
        const char* first;
        const char* rest;
        const char* expected; // nullptr: Null
    } cases[] = {
        {"3", "1", "2, 4, 5, 6, 7, 8, 9, 3.0", "1"},            // numbers of any type
        {"CCur(2.5)", "1", "2, 4, 5, 6, 7, 8, 9, 2.5", "1"},
        {"'Abc'", "'x'", "'y', 'z', 'u', 'v', 'w', 'p', 'q', 'aBC'", "1"}, // case
        {"10", "1", "2, 3, 4, 5, 6, 7, 8, 9, Null", nullptr},     // none equal, a Null
        {"10", "1", "2, 3, 4, 5, 6, 7, 8, 9, 10, Null", "1"},
        {"'5'", "1", "2, 3, 4, 5, 6, 7, 8, 9", "1"},               // text read as a number
        {"5", "'1'", "'2', '3', '4', '5', '6', '7', '8', '9'", "1"},
        {"#1/1/2000#", "1", "2, 3, 4, 5, 6, 7, 8, 36526", "1"},     // a date as its day number
        {"#1/1/2000#", "#1/2/2000#", "#1/3/2000#, 1, 2, 3, 4, 5, 6, 7", "0"},
        {"0", "-0.0", "1, 2, 3, 4, 5, 6, 7, 8", "1"},
    };
    for (const auto& c : cases) {
        const std::string subject = std::string("SELECT ") + c.subject;
        // With the first case this is "SELECT 3 IN (1, 2, 4, 5, 6, 7, 8, 9, 3.0)", where every
        // item is a constant.
        const std::string constants = subject + " IN (" + c.first + ", " + c.rest + ")";
        // IIf(True, first, Null) still yields the first item's value, but as an expression, so the
        // list is no longer all constants. Its answer is the item-by-item one that the constant
        // list must match.
        const std::string compared =
            subject + " IN (IIf(True, " + c.first + ", Null), " + c.rest + ")";
        const std::string negated = subject + " NOT IN (" + c.first + ", " + c.rest + ")";
        EXPECT_EQ(single(constants), c.expected ? c.expected : "<null>") << constants;
        EXPECT_EQ(single(constants), single(compared)) << constants;
        // NOT IN must invert the answer. Null stays Null, "1" becomes "0", and "0" becomes "1";
        // the case of dates, which expects "0" for IN, expects "1" here.
        EXPECT_EQ(single(negated), !c.expected ? "<null>" : *c.expected == '1' ? "0" : "1")
            << negated;
    }
}

TEST_F(NorthwindQueries, AccessFunctions) {
    // Access's built-in functions, ODBC escape sequences and a date literal, each checked through
    // the same SELECT-without-FROM loop as the operators above.
    const ValueCase cases[] = {
        {"Left('Hello', 2)", "He"},
        {"Right('Hello', 3)", "llo"},
        {"Mid('Hello', 2, 3)", "ell"},
        {"Mid$('Hello', 4)", "lo"},
        {"Len('äbc')", "3"},
        {"InStr('Hello', 'L')", "3"},
        {"InStr(4, 'Hello', 'l')", "4"},
        {"InStrRev('a,b,c', ',')", "4"},
        {"UCase('äb')", "ÄB"},
        {"LCase('ÄB')", "äb"},
        {"Trim('  x  ')", "x"},
        {"Replace('aXbxc', 'x', '-')", "a-b-c"},
        {"StrComp('a', 'B')", "-1"},
        {"String(3, 'ab')", "aaa"},
        {"Chr(65) & Asc('a')", "A97"},
        {"Space(2) & '|'", "  |"},
        {"Year(#7/4/1996#)", "1996"},
        {"Weekday(#7/4/1996#)", "5"}, // a Thursday
        {"DatePart('q', #7/4/1996#)", "3"},
        {"DateSerial(1996, 13, 1)", "1997-01-01 00:00:00"},
        {"DateSerial(1996, 3, 0)", "1996-02-29 00:00:00"},
        {"DateAdd('m', 1, #1/31/1996#)", "1996-02-29 00:00:00"},
        {"DateDiff('yyyy', #12/31/1996#, #1/1/1997#)", "1"},
        {"DateDiff('d', #7/1/1996#, #7/4/1996#)", "3"},
        {"DateValue('7/4/1996 13:05')", "1996-07-04 00:00:00"},
        {"Hour(TimeSerial(13, 5, 0))", "13"},
        {"Format(1234.5, '#,##0.00')", "1,234.50"},
        {"Format(0.5, 'Percent')", "50.00%"},
        {"Format(-1234.567, 'Currency')", "($1,234.57)"},
        {"Format(#7/4/1996#, 'yyyy-mm-dd')", "1996-07-04"},
        {"Format(#7/4/1996 13:05#, 'mmm d, yyyy h:nn AM/PM')", "Jul 4, 1996 1:05 PM"},
        {"Format(#7/4/1996#, 'Long Date')", "Thursday, July 4, 1996"},
        {"IIf(1 > 2, 'a', 'b')", "b"},
        {"IIf(True, 1, 1 / 0)", "1"}, // only the chosen side is evaluated
        {"Nz(Null, 5)", "5"},
        {"Switch(1 = 2, 'x', 2 = 2, 'y')", "y"},
        {"Choose(2, 'a', 'b', 'c')", "b"},
        {"IsNull(Null)", "1"},
        {"IsNumeric('12.5')", "1"},
        {"IsDate('7/4/1996')", "1"},
        {"CInt(2.5)", "2"}, // conversions round half to even
        {"CInt(3.5)", "4"},
        {"CLng('12')", "12"},
        {"CStr(12.5)", "12.5"},
        {"CDate('1996-07-04')", "1996-07-04 00:00:00"},
        {"Val('12 3ab')", "123"},
        {"Str(5)", " 5"},
        {"Hex(255)", "FF"},
        {"Int(-2.5)", "-3"},
        {"Fix(-2.5)", "-2"},
        {"Abs(-3)", "3"},
        {"Sgn(-3)", "-1"},
        {"Sqr(16)", "4"},
        {"Round(2.5)", "2"}, // half to even, as Access
        {"Round(3.5)", "4"},
        {"Round(2.345, 2)", "2.34"},
        {"{fn UCASE('x')}", "X"},
        {"{fn LENGTH('abc')}", "3"},
        {"{d '1996-07-04'}", "1996-07-04 00:00:00"},
    };
    for (const ValueCase& c : cases) {
        const std::string got = single(std::string("SELECT ") + c.expression);
        EXPECT_EQ(got, c.expected ? c.expected : "<null>") << c.expression;
    }
}

TEST_F(NorthwindQueries, ErrorsNameWhatIsWrong) {
    struct Case {
        const char* sql;
        const char* state; // as the ODBC 2 application sees it
        const char* words;
    };
    // The states are ODBC 2 codes: 37000 for a syntax or access error, S0022 for an unknown column
    // and 22012 for division by zero. Each message must contain the words that point at the cause.
    const Case cases[] = {
        {"SELECT Foo(1)", "37000", "Foo"},
        {"SELECT 1 / 0", "22012", "Division by zero"},
        {"SELECT Left('a')", "37000", "Left"},
        {"SELECT NoSuchColumn FROM Orders", "S0022", "NoSuchColumn"},
        {"SELECT CustomerID, Count(*) FROM Orders", "37000", "CustomerID"},
        {"SELECT * FROM Orders WHERE Count(*) > 1", "37000", "WHERE"},
        {"SELECT OrderID FROM Orders o INNER JOIN [Order Details] d ON o.OrderID = d.OrderID",
         "37000", "more than one table"},
        {"SELECT 1 FROM Orders UNION SELECT 1, 2 FROM Orders", "37000", "union"},
    };
    for (const Case& c : cases) {
        const DbError error = errorOf(c.sql);
        EXPECT_TRUE(error.has(c.state)) << c.sql << ": " << error.text;
        EXPECT_NE(error.text.find(c.words), std::string::npos) << c.sql << ": " << error.text;
    }
}

TEST_F(NorthwindQueries, Joins) {
    // All 830 orders appear, so every order's CustomerID finds its customer.
    EXPECT_EQ(single("SELECT Count(*) FROM Orders INNER JOIN Customers "
                     "ON Orders.CustomerID = Customers.CustomerID"),
              "830");
    // Comma join with its condition in WHERE.
    EXPECT_EQ(single("SELECT Count(*) FROM Orders, Customers "
                     "WHERE Orders.CustomerID = Customers.CustomerID"),
              "830");
    // Access's nesting of parentheses.
    EXPECT_EQ(single("SELECT Count(*) FROM (Orders INNER JOIN [Order Details] ON "
                     "Orders.OrderID = [Order Details].OrderID) INNER JOIN Products ON "
                     "[Order Details].ProductID = Products.ProductID"),
              "2155");
    // The customers without orders: FISSA and PARIS.
    const std::vector<Row> lonely = {values({"FISSA"}), values({"PARIS"})};
    // Only the LEFT JOIN rows with no order keep a Null OrderID. ORDER BY 1 sorts by the first
    // column of the select list.
    EXPECT_EQ(rows("SELECT c.CustomerID FROM Customers AS c LEFT JOIN Orders AS o "
                   "ON c.CustomerID = o.CustomerID WHERE o.OrderID IS NULL ORDER BY 1"),
              lonely);
    EXPECT_EQ(rows("SELECT c.CustomerID FROM Orders AS o RIGHT OUTER JOIN Customers AS c "
                   "ON c.CustomerID = o.CustomerID WHERE o.OrderID IS NULL ORDER BY c.CustomerID"),
              lonely);
    // A self-join: who each employee reports to.
    const std::vector<Row> managers = {
        values({"Davolio", "Fuller"}),   values({"Fuller", nullptr}),
        values({"Leverling", "Fuller"}), values({"Peacock", "Fuller"}),
        values({"Buchanan", "Fuller"}),  values({"Suyama", "Buchanan"}),
        values({"King", "Buchanan"}),    values({"Callahan", "Fuller"}),
        values({"Dodsworth", "Buchanan"})};
    // Rows come in EmployeeID order, 1 to 9. Fuller's ReportsTo matches no employee, so the LEFT
    // JOIN gives him a Null boss.
    EXPECT_EQ(rows("SELECT e.LastName, m.LastName AS Boss FROM Employees AS e LEFT JOIN "
                   "Employees AS m ON e.ReportsTo = m.EmployeeID ORDER BY e.EmployeeID"),
              managers);
}

// Orders has 14 columns and Customers 11. Only CustomerID is in both, so only it is qualified with
// its table's name. Customers' copy is at index 14 because it is that table's first column.
TEST_F(NorthwindQueries, StarOverAJoinQualifiesClashingNames) {
    const auto result = rows("SELECT * FROM Orders INNER JOIN Customers ON "
                             "Orders.CustomerID = Customers.CustomerID WHERE Orders.OrderID = 10248");
    ASSERT_EQ(result.size(), 1u);
    const auto columns = names();
    ASSERT_EQ(columns.size(), 14u + 11u);
    EXPECT_EQ(columns[0], "OrderID");
    EXPECT_EQ(columns[1], "Orders.CustomerID");
    EXPECT_EQ(columns[14], "Customers.CustomerID");
    EXPECT_EQ(columns[15], "CompanyName");
    EXPECT_EQ(result[0][14], "VINET");
    // Customers.* gives only that table's 11 columns. The bare OrderID in WHERE resolves because
    // only Orders has a column of that name.
    EXPECT_EQ(rows("SELECT Customers.* FROM Orders INNER JOIN Customers ON "
                   "Orders.CustomerID = Customers.CustomerID WHERE OrderID = 10248")
                  .front()
                  .size(),
              11u);
}

TEST_F(NorthwindQueries, GroupingAndAggregates) {
    // The year groups come in order, and 121 + 391 + 318 = 830, every order.
    EXPECT_EQ(rows("SELECT Year(OrderDate) AS Y, Count(*) AS N FROM Orders "
                   "GROUP BY Year(OrderDate)"),
              (std::vector<Row>{values({"1994", "121"}), values({"1995", "391"}),
                                values({"1996", "318"})}));
    EXPECT_EQ(rows("SELECT CustomerID, Count(*), Sum(Freight) FROM Orders GROUP BY CustomerID "
                   "HAVING Count(*) > 25"),
              (std::vector<Row>{values({"ERNSH", "30", "6205.3900"}),
                                values({"QUICK", "28", "5605.6300"}),
                                values({"SAVEA", "31", "6683.7000"})}));
    // Unnamed result columns are named as Access names them: an expression gets Expr1001, and Sum
    // over Freight gets SumOfFreight.
    EXPECT_EQ(names(), (std::vector<std::string>{"CustomerID", "Expr1001", "SumOfFreight"}));
    // Count(column) passes over Nulls: 21 orders are not shipped.
    EXPECT_EQ(rows("SELECT Count(*), Count(ShippedDate), Sum(Freight), Min(OrderID), "
                   "Max(OrderID) FROM Orders"),
              (std::vector<Row>{values({"830", "809", "64942.6900", "10248", "11077"})}));
    // No rows: Count is 0, the others Null.
    EXPECT_EQ(rows("SELECT Count(*), Sum(Freight) FROM Orders WHERE OrderID < 0"),
              (std::vector<Row>{values({"0", nullptr})}));
    // The sum of the line amounts of order 10248 agrees with the 440.0000 that the Order Subtotals
    // query gives for it below.
    EXPECT_EQ(single("SELECT Sum(UnitPrice * Quantity * (1 - Discount)) FROM [Order Details] "
                     "WHERE OrderID = 10248"),
              "440");
}

TEST_F(NorthwindQueries, DistinctTopAndOrder) {
    // Customers come from 21 countries.
    const auto countries = rows("SELECT DISTINCT Country FROM Customers");
    ASSERT_EQ(countries.size(), 21u);
    EXPECT_EQ(countries.front(), values({"Argentina"})); // in order, as Jet sorts to dedupe
    // TOP 2 PERCENT of 77 products is two rows (rounded up).
    EXPECT_EQ(rows("SELECT TOP 2 PERCENT ProductName FROM Products ORDER BY UnitPrice DESC"),
              (std::vector<Row>{values({"Côte de Blaye"}), values({"Thüringer Rostbratwurst"})}));
    // Rows that tie with the last one come too: orders 10248 and 10249 on
    // Quantity... the three lines of order 10248 hold 12, 10 and 5.
    EXPECT_EQ(rows("SELECT TOP 1 OrderID FROM [Order Details] WHERE OrderID IN (10248, 10249) "
                   "ORDER BY OrderID")
                  .size(),
              3u);
    // ORDER BY an alias, an expression, a column number.
    EXPECT_EQ(rows("SELECT TOP 2 LastName, Len(LastName) AS L FROM Employees ORDER BY L DESC, 1"),
              (std::vector<Row>{values({"Dodsworth", "9"}), values({"Leverling", "9"})}));
    // The shortest last name sorts first; LastName breaks any tie between names of equal length.
    EXPECT_EQ(rows("SELECT TOP 1 LastName FROM Employees ORDER BY Len(LastName), LastName"),
              (std::vector<Row>{values({"King"})}));
}

TEST_F(NorthwindQueries, Subqueries) {
    // 12 products are in the Beverages category.
    EXPECT_EQ(single("SELECT Count(*) FROM Products WHERE CategoryID IN "
                     "(SELECT CategoryID FROM Categories WHERE CategoryName = 'Beverages')"),
              "12");
    // NOT EXISTS with a correlated subquery finds the same two customers as the outer joins above.
    EXPECT_EQ(rows("SELECT CustomerID FROM Customers AS c WHERE NOT EXISTS "
                   "(SELECT * FROM Orders AS o WHERE o.CustomerID = c.CustomerID) ORDER BY 1"),
              (std::vector<Row>{values({"FISSA"}), values({"PARIS"})}));
    EXPECT_EQ(rows("SELECT ProductName FROM Products WHERE UnitPrice = "
                   "(SELECT Max(UnitPrice) FROM Products)"),
              (std::vector<Row>{values({"Côte de Blaye"})}));
    // 89 is the 91 customers less FISSA and PARIS, who have no orders.
    EXPECT_EQ(single("SELECT Count(*) FROM (SELECT DISTINCT CustomerID FROM Orders) AS t"), "89");
}

TEST_F(NorthwindQueries, Unions) {
    // 91 customers and 9 employees live in 71 cities, counted without regard to case.
    EXPECT_EQ(rows("SELECT City FROM Customers UNION SELECT City FROM Employees").size(), 71u);
    // UNION ALL keeps every row: 91 customers plus 9 employees.
    EXPECT_EQ(rows("SELECT City FROM Customers UNION ALL SELECT City FROM Employees").size(), 100u);
    // The ORDER BY names the first SELECT's alias and sorts the whole union, so the employee names
    // and the company come out in descending order together.
    EXPECT_EQ(rows("SELECT LastName AS Name FROM Employees WHERE EmployeeID < 3 UNION "
                   "SELECT CompanyName FROM Customers WHERE CustomerID = 'ALFKI' ORDER BY Name DESC"),
              (std::vector<Row>{values({"Fuller"}), values({"Davolio"}),
                                values({"Alfreds Futterkiste"})}));
}

// Two rows that differ only in where the first column ends, around a
// Chr(31) or a Chr(0): DISTINCT, UNION, GROUP BY and a join keep them apart.
TEST_F(NorthwindQueries, RowsDifferingAtAColumnsEndStayApart) {
    // The first row is a = 'x', the character, 'tb' with b = 'c'; the second is a = 'x' with b =
    // 'b', the character, 'tc'. The two rows differ in both columns, so each of the four forms
    // below must see two distinct rows. Chr(31) and Chr(0) are both tried.
    for (const char* code : {"31", "0"}) {
        const std::string c = std::string(" & Chr(") + code + ") & ";
        const std::string first = "SELECT TOP 1 'x'" + c + "'tb' AS a, 'c' AS b FROM Customers";
        const std::string second = "SELECT TOP 1 'x' AS a, 'b'" + c + "'tc' AS b FROM Customers";
        const std::string both = "(" + first + " UNION ALL " + second + ")";
        EXPECT_EQ(rows("SELECT DISTINCT a, b FROM " + both).size(), 2u) << code;
        EXPECT_EQ(rows(first + " UNION " + second).size(), 2u) << code;
        // Two groups of one row each, not one group of two.
        const auto groups = rows("SELECT Count(*) FROM " + both + " GROUP BY a, b");
        EXPECT_EQ(groups, (std::vector<Row>{values({"1"}), values({"1"})})) << code;
        // No pair of rows matches on both columns, so the inner join counts 0.
        EXPECT_EQ(single("SELECT Count(*) FROM (" + first + ") AS t1 INNER JOIN (" + second +
                         ") AS t2 ON t1.a = t2.a AND t1.b = t2.b"),
                  "0")
            << code;
    }
}

// EXPLAIN shows the operators that run, top first, each with its estimate:
// saved queries and derived tables are planned with the statement, and a
// plain statement shows the streamed read it takes.
TEST_F(NorthwindQueries, ExplainShowsThePlanThatRuns) {
    // An expected line only has to appear within some plan line, and other plan lines may come
    // between the expected ones.
    struct Case {
        const char* statement;
        std::vector<std::string> lines; // in this order, among others
    };
    const Case cases[] = {
        {"SELECT * FROM Orders WHERE ShipCity = 'Lyon'",
         {"Scan Orders (streamed, values decoded on first use, compiled filter) (~249 rows)"}},
        {"select * from [Invoices]", {"Select list", "Hash join on 1 key", "  Scan Orders (~830 rows)"}},
        {"SELECT Count(*) FROM (SELECT DISTINCT CustomerID FROM Orders) AS t",
         {"Select list (~1 row)", "  Group (~1 row)", "Distinct", "Scan Orders (~830 rows)"}},
        {"SELECT CustomerID FROM Customers AS c WHERE NOT EXISTS "
         "(SELECT * FROM Orders AS o WHERE o.CustomerID = c.CustomerID)",
         {"Scan Customers (streamed, values decoded on first use, filter) (~28 rows)",
          "  Subquery", "Scan Orders"}},
        {"SELECT City FROM Customers UNION SELECT City FROM Employees",
         {"Sort", "  Distinct (Union)", "    Union all (~100 rows)", "Scan Employees (~9 rows)"}},
        {"SELECT * FROM [Quarterly Orders by Product]",
         {"Crosstab", "  Row headings", "  Cells", "Scan Orders"}},
    };
    // EXPLAIN stands once; the ODBC 2 application sees 37000 for 42000.
    const DbError twice = errorOf("EXPLAIN EXPLAIN SELECT * FROM Orders");
    // A second EXPLAIN is a syntax error: 42000, which the ODBC 2 application sees as 37000, with
    // the message naming the word.
    EXPECT_TRUE(twice.has("37000")) << twice.text;
    EXPECT_NE(twice.text.find("near 'EXPLAIN'"), std::string::npos) << twice.text;
    for (const Case& c : cases) {
        std::vector<std::string> plan;
        // The plan is read from each row's first column, and a Null line counts as an empty
        // string.
        for (const Row& row : rows(std::string("EXPLAIN ") + c.statement))
            plan.push_back(row.at(0).value_or(""));
        // The search only moves forward through the plan, so the expected lines must be found in
        // the order they are listed.
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            while (at < plan.size() && plan[at].find(line) == std::string::npos)
                ++at;
            // The index runs off the end of the plan when a line is missing or out of order.
            EXPECT_LT(at, plan.size()) << c.statement << ": no " << line << " in order";
        }
    }
}

TEST_F(NorthwindQueries, SavedQueriesRunByName) {
    const auto subtotals = rows("SELECT * FROM [Order Subtotals] WHERE OrderID = 10248");
    // The Currency subtotal comes back with its four decimal places.
    EXPECT_EQ(subtotals, (std::vector<Row>{values({"10248", "440.0000"})}));
    EXPECT_EQ(rows("SELECT * FROM [Order Subtotals]").size(), 830u);
    // The program's own statement: "select * from " and the name.
    EXPECT_EQ(client.exportTable("[Order Subtotals]").size(), 830u);
    // Invoices is a saved query, not a table, and it runs by name like one.
    EXPECT_FALSE(rows("SELECT * FROM Invoices").empty());
}

TEST(SampleDatabaseQueries, GroupedSavedQuerySumsPerOwnerAndCategory) {
    const std::string file = "fixtures/real/ASampleDatabase.accdb";
    // The test runs only when the sample database is in the shared folder.
    KELVARA_REQUIRE_SHARED_FILE(file);
    ExportClient client;
    client.open(connectionText(sharedFile(file)));
    // Sum([Asset Items].[Cost]) grouped by Owner and Asset Category, in the
    // order of the groups.
    const std::vector<Row> expected = {
        values({"Admin & Accounts", "Computer Hardware", "16332.0000"}),
        values({"Admin & Accounts", "General Equipment", "3744.0000"}),
        values({"Admin & Accounts", "Office Furniture", "1212.0000"}),
        values({"Maintenance", "Computer Hardware", "6974.5000"}),
        values({"Maintenance", "Computer Software", "899.0000"}),
        values({"Maintenance", "General Equipment", "4656.0000"}),
        values({"Maintenance", "Office Furniture", "3504.0000"}),
        values({"Management", "Office Furniture", "3425.5000"}),
        values({"Production", "Computer Hardware", "9784.5000"}),
        values({"Production", "General Equipment", "1200.0000"}),
        values({"Production", "Office Furniture", "6861.0000"}),
        values({"Sales", "Computer Hardware", "18804.0000"}),
        values({"Sales", "General Equipment", "11849.0000"}),
        values({"Sales", "Office Furniture", "8919.0000"}),
    };
    // Fourteen groups, one for each owner and category pair that has assets. The exact comparison
    // checks both the sums and the group order.
    EXPECT_EQ(client.query("SELECT * FROM qryCostsSummedByOwner"), expected);
    ASSERT_EQ(client.columns().size(), 3u);
    // An unnamed Sum over Cost is named SumOfCost, as Access names it.
    EXPECT_EQ(client.columns()[2].name, "SumOfCost");
}

TEST_F(NorthwindQueries, ResultColumnsAreDescribedByTheirType) {
    // The first run learns the SQL type the driver reports for a Currency column, so the Sum below
    // can be compared with it without naming that type.
    rows("SELECT Freight FROM Orders WHERE OrderID = 10248");
    const SQLSMALLINT currency = client.columns().front().sqlType;
    // The WHERE clause keeps one order and one employee, so the cross join and the grouping give a
    // single row.
    rows("SELECT Count(*), Sum(Freight), Avg(Freight), CustomerID & 'x', Notes & 'x' "
         "FROM Orders, Employees WHERE OrderID = 10248 AND Employees.EmployeeID = 1 "
         "GROUP BY CustomerID & 'x', Notes & 'x'");
    const auto& columns = client.columns();
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_EQ(columns[0].sqlType, SQL_INTEGER);
    // Count(*) is never Null, even over no rows, so it is described as not nullable.
    EXPECT_EQ(columns[0].nullable, SQL_NO_NULLS);
    EXPECT_EQ(columns[1].sqlType, currency);
    // Avg over Currency is described as a Double, while Sum keeps Currency.
    EXPECT_EQ(columns[2].sqlType, SQL_DOUBLE);
    EXPECT_EQ(columns[3].sqlType, SQL_VARCHAR);
    // Concatenating a short text stays short text, up to 255 characters.
    EXPECT_EQ(columns[3].size, 255u);
    // Concatenating onto Notes gives long text.
    EXPECT_EQ(columns[4].sqlType, SQL_LONGVARCHAR);
}

// `?` markers bound with SQLBindParameter, as pyodbc and PHP send them.
class NorthwindParameters : public StatementOn {
protected:
    // StatementOn::SetUp connects to this path. SetUp checks for the file before calling it, so a
    // missing file stops the test before any connection is made.
    std::string databasePath() const override { return sharedFile(kNorthwind); }
    void SetUp() override {
        KELVARA_REQUIRE_SHARED_FILE(kNorthwind);
        StatementOn::SetUp();
    }

    // SQL text is passed with SQL_NTS, so its length comes from the terminating null; a failed
    // prepare shows the statement's diagnostics.
    void prepare(const char* sql) {
        ASSERT_EQ(SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS),
                  SQL_SUCCESS)
            << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
    }

    // Executes and reads the first column of every row.
    std::vector<std::string> run() {
        // A failed execution stores its diagnostics in lastError and returns the single entry
        // "<error>", so tests compare both outcomes as plain vectors. Values longer than 255
        // characters are cut to fit the buffer.
        const SQLRETURN rc = SQLExecute(stmt);
        if (!SQL_SUCCEEDED(rc)) {
            lastError = diagnosticsOf(SQL_HANDLE_STMT, stmt);
            return {"<error>"};
        }
        std::vector<std::string> firsts;
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            char text[256] = {};
            SQLLEN length = 0;
            SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length);
            firsts.emplace_back(length == SQL_NULL_DATA ? "<null>" : text);
        }
        // Closing the cursor lets the same prepared statement be executed again; executing over an
        // open cursor fails with 24000.
        SQLCloseCursor(stmt);
        return firsts;
    }

    DbError lastError{"", {}};
};

TEST_F(NorthwindParameters, IntegerMarkerIsDescribedBoundAndRunAgain) {
    prepare("select CustomerID from Orders where OrderID = ?");
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQLNumParams(stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 1);
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    // The marker is described with the type of OrderID, the column it is compared with.
    ASSERT_EQ(SQLDescribeParam(stmt, 1, &type, &size, &digits, &nullable), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_INTEGER);
    SQLINTEGER orderId = 10248;
    // An indicator of 0 marks the bound value as not Null; its length comes from the C type.
    SQLLEN indicator = 0;
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &orderId, 0,
                               &indicator),
              SQL_SUCCESS);
    EXPECT_EQ(run(), std::vector<std::string>{"VINET"});
    orderId = 10249; // the buffer is read at each execution
    EXPECT_EQ(run(), std::vector<std::string>{"TOMSP"});
    // A Null OrderID equals no row, so the query returns nothing rather than an error.
    indicator = SQL_NULL_DATA;
    EXPECT_TRUE(run().empty());
}

// A subquery that reads no column of the row around it runs once per
// execution, not once per prepared statement: a marker in it may change.
TEST_F(NorthwindParameters, SubqueryWithAMarkerRunsAgainAtEachExecution) {
    // The subquery reads no column of Customers, so only the marker's value changes its answer. It
    // must run again at each execution, not be kept from the first one.
    prepare("select CustomerID from Customers where CustomerID in "
            "(select CustomerID from Orders where OrderID = ?)");
    SQLINTEGER orderId = 10248;
    SQLLEN indicator = 0;
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &orderId, 0,
                               &indicator),
              SQL_SUCCESS);
    EXPECT_EQ(run(), std::vector<std::string>{"VINET"});
    orderId = 10249;
    EXPECT_EQ(run(), std::vector<std::string>{"TOMSP"});
}

// pyodbc turns auto-commit off, binds a Python int as a BIGINT and commits
// when the connection closes.
TEST_F(NorthwindParameters, PyodbcSequence) {
    // Turning auto-commit off puts the connection in manual-commit mode, and the commit below must
    // still succeed after reads alone.
    ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              SQL_SUCCESS)
        << diagnosticsOf(SQL_HANDLE_DBC, dbc).text;
    prepare("select * from Orders where OrderID = ?");
    // A 64-bit value bound as BIGINT must still match the integer OrderID column. The first column
    // of select * is OrderID.
    SQLBIGINT orderId = 10248;
    SQLLEN length = 0;
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &orderId,
                               0, &length),
              SQL_SUCCESS);
    EXPECT_EQ(run(), std::vector<std::string>{"10248"});
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
}

TEST_F(NorthwindParameters, TextDateAndMissingMarkers) {
    prepare("select Count(*) from Orders where CustomerID = ? and OrderDate >= ?");
    // With two markers and none bound, the execution fails with 07002.
    EXPECT_EQ(run(), std::vector<std::string>{"<error>"});
    EXPECT_TRUE(lastError.has("07002")) << lastError.text;
    char customer[] = "vinet"; // compared without regard to case
    // Midnight on 1 January 1995 as a timestamp. Only orders on or after it count.
    SQL_TIMESTAMP_STRUCT from{1995, 1, 1, 0, 0, 0, 0};
    // SQL_NTS makes the driver take the text's length from its terminating null, with the column
    // size given as 5.
    SQLLEN textLength = SQL_NTS;
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 5, 0, customer,
                               sizeof customer, &textLength),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
                               19, 0, &from, 0, nullptr),
              SQL_SUCCESS);
    // VINET's five orders: 10248, 10274 and 10295 in 1994, 10737 and 10739 in 1995.
    EXPECT_EQ(run(), std::vector<std::string>{"2"});
}

TEST_F(NorthwindParameters, ParameterQueryNamesWhatItNeeds) {
    // The saved query declares two parameters, so the statement reports them even though its text
    // has no markers.
    prepare("SELECT * FROM [Employee Sales by Country]");
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQLNumParams(stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 2);
    // Run with nothing bound, it fails with 07002, and the message names the first parameter it
    // needs.
    EXPECT_EQ(run(), std::vector<std::string>{"<error>"});
    EXPECT_TRUE(lastError.has("07002")) << lastError.text;
    EXPECT_NE(lastError.text.find("[Beginning Date]"), std::string::npos) << lastError.text;
}

} // namespace
} // namespace kelvara::test
