// The statements the program and ODBC clients send for one table, as the
// statement grammar reads them: the select list, FROM, every kind of
// condition with its literals, ORDER BY; and the errors it reports, each
// with its position.
#include "driver/core/error.hpp"
#include "driver/sql/parse/query_ast.hpp"

#include <gtest/gtest.h>
#include <sstream>

namespace kelvara::driver::sql::ast {
namespace {

// Gives each literal the short form the expected strings use: numbers keep their written text,
// strings get single quotes with inner quotes left single (so 'It''s' shows as 'It's'), and dates
// show their day number between # signs.
std::string describe(const sql::Literal& literal) {
    std::ostringstream out;
    switch (literal.kind) {
    case sql::Literal::Kind::Null:
        return "NULL";
    case sql::Literal::Kind::Number:
        return literal.text;
    case sql::Literal::Kind::String:
        return "'" + literal.text + "'";
    case sql::Literal::Kind::DateTime:
        // Streamed so fractional days keep their fraction: 1899-12-29 06:00 prints #-1.25#, and
        // noon on the zero day prints #0.5#.
        out << '#' << literal.days << '#';
        return out.str();
    case sql::Literal::Kind::Bool:
        return literal.boolean ? "TRUE" : "FALSE";
    case sql::Literal::Kind::Guid:
        out << "{guid";
        // int{byte} makes each GUID byte print as a decimal number, not as a character; the first
        // guid case shows the first fields with their low byte first.
        for (auto byte : literal.guid)
            out << ' ' << int{byte};
        return out.str() + "}";
    }
    // Reached only if kind holds none of the named kinds, since each case returns.
    return "?";
}

// Runs of one operator, which the parser may keep balanced, read as one list.
void flatten(const Expr& e, BinaryOp op, std::vector<const Expr*>& out) {
    // Descends only while the node has the same operator, so a AND (b AND c) and (a AND b) AND c
    // both give a, b, c; a different operator ends the descent and is described as its own group.
    if (e.kind == Expr::Kind::Binary && e.binary == op) {
        flatten(*e.operands[0], op, out);
        flatten(*e.operands[1], op, out);
    } else {
        out.push_back(&e);
    }
}

// Writes an expression as a prefix form in parentheses, so grouping and precedence show directly
// in the text.
std::string describe(const Expr& e) {
    // Indexed by the numeric value of e.compare, so this order has to follow the order of that
    // enum's members; != reads back as <>, as the 'It''s' case expects.
    static const char* const kOps[] = {"=", "<>", "<", "<=", ">", ">="};
    // Only IsNull, Like, InList and Between print this prefix; NOT over a whole condition is its
    // own Unary node.
    const std::string no = e.negated ? "NOT " : "";
    // Each operand from index `from` onward is preceded by one space, which gives the "(= a 1)"
    // spacing.
    const auto operands = [&](std::size_t from) {
        std::string text;
        for (std::size_t i = from; i < e.operands.size(); ++i)
            text += " " + describe(*e.operands[i]);
        return text;
    };
    switch (e.kind) {
    case Expr::Kind::Literal:
        return describe(e.literal);
    case Expr::Kind::Column:
        return e.qualifier.empty() ? e.name : e.qualifier + "." + e.name;
    case Expr::Kind::QuotedName:
        return "\"" + e.name + "\"";
    case Expr::Kind::Unary:
        return (e.unary == UnaryOp::Not ? "(NOT" : "(-") + operands(0) + ")";
    case Expr::Kind::Binary: {
        if (e.binary == BinaryOp::Compare)
            return std::string("(") + kOps[static_cast<int>(e.compare)] + operands(0) + ")";
        // Every other binary operator prints as the same "(op ...)", so these cases cannot tell
        // arithmetic operators apart.
        if (e.binary != BinaryOp::And && e.binary != BinaryOp::Or)
            return "(op" + operands(0) + ")";
        std::vector<const Expr*> terms;
        flatten(e, e.binary, terms);
        std::string text = e.binary == BinaryOp::And ? "(AND" : "(OR";
        for (const Expr* term : terms)
            text += " " + describe(*term);
        return text + ")";
    }
    case Expr::Kind::IsNull:
        // The negation goes between IS and NULL, giving "(IS NOT NULL f)".
        return "(IS " + no + "NULL" + operands(0) + ")";
    case Expr::Kind::Like:
        return "(" + no + "LIKE" + operands(0) + ")";
    case Expr::Kind::InList:
        return "(" + no + "IN" + operands(0) + ")";
    case Expr::Kind::Between:
        return "(" + no + "BETWEEN" + operands(0) + ")";
    // Kinds not named above print "?", which no expected string contains, so such a statement
    // fails its case.
    default:
        return "?";
    }
}

// A bare star prints "*", a qualified one "t.*", and an alias is added after " as ".
std::string describe(const SelectItem& item) {
    if (item.allColumns)
        return item.star.empty() ? "*" : item.star + ".*";
    return describe(*item.expr) + (item.alias.empty() ? "" : " as " + item.alias);
}

// One line: every part of the statement that a plain read relies on.
std::string describe(const Statement& statement) {
    // Reads only the first select of the query; every valid case has exactly one.
    const Select& s = statement.query.selects.front();
    std::string text;
    if (s.top)
        text += "top=" + std::to_string(*s.top) + " ";
    text += "cols=";
    for (std::size_t i = 0; i < s.items.size(); ++i)
        text += (i == 0 ? "" : ",") + describe(s.items[i]);
    // The table name prints without its quoting, so `a``b` shows as a`b and [Order Details] as
    // Order Details.
    text += " from=" + s.from->name;
    if (!s.from->alias.empty())
        text += " as=" + s.from->alias;
    if (s.where)
        text += " where=" + describe(*s.where);
    const auto& orderBy = statement.query.orderBy;
    // Items are joined by commas; ASC prints nothing, so "Id ASC" reads back as "Id", and a
    // position such as 2 stays a number literal.
    for (std::size_t i = 0; i < orderBy.size(); ++i) {
        text += i == 0 ? " order=" : ",";
        text += describe(*orderBy[i].expr) + (orderBy[i].descending ? " desc" : "");
    }
    return text;
}

struct ValidCase {
    const char* sql;
    const char* expected;
};

void PrintTo(const ValidCase& c, std::ostream* os) {
    *os << c.sql;
}

class ParseValid : public testing::TestWithParam<ValidCase> {};

// The whole one-line description has to match, so any part read wrongly fails the case.
TEST_P(ParseValid, GivesTheStatementsStructure) {
    EXPECT_EQ(describe(parseStatement(GetParam().sql)), GetParam().expected) << GetParam().sql;
}

INSTANTIATE_TEST_SUITE_P(
    Statements, ParseValid,
    testing::Values(
        // The program's own statement, as typed and after bracket rewriting.
        ValidCase{"select * from Customers", "cols=* from=Customers"},
        ValidCase{"select * from `Order Details`", "cols=* from=Order Details"},
        ValidCase{"SELECT * FROM [Order Details];", "cols=* from=Order Details"},
        ValidCase{"Select * From \"t\" Where 1=0", "cols=* from=t where=(= 1 0)"},
        ValidCase{"select * from Ünïcode", "cols=* from=Ünïcode"},
        ValidCase{"select * from `a``b`", "cols=* from=a`b"},
        ValidCase{"SELECT TOP 3 Id, t.Name, `x`.`y z` FROM t ORDER BY Name DESC, Id ASC, 2",
                  "top=3 cols=Id,t.Name,x.y z from=t order=Name desc,Id,2"},
        ValidCase{"select t.* from Tab as t", "cols=t.* from=Tab as=t"},
        ValidCase{"select distinctrow a from Tab x", "cols=a from=Tab as=x"},
        // Literals: numbers stay as written, dates become Access's day numbers.
        ValidCase{"select * from t where a = -1.5e3 or a > .5 or a < +7",
                  "cols=* from=t where=(OR (= a -1.5e3) (> a .5) (< a 7))"},
        ValidCase{"select * from t where s = 'It''s' and s <> \"x\" and s != ''",
                  "cols=* from=t where=(AND (= s 'It's') (<> s \"x\") (<> s ''))"},
        ValidCase{"select * from t where d >= #1899-12-29 06:00# and d < #1/2/1900 6:00 PM#",
                  "cols=* from=t where=(AND (>= d #-1.25#) (< d #3.75#))"},
        ValidCase{"select * from t where d = {d '1900-01-01'} or d = {ts '1899-12-30 12:00:00'}",
                  "cols=* from=t where=(OR (= d #2#) (= d #0.5#))"},
        ValidCase{"select * from t where d = #12:00# or d = #1/1/29#",
                  "cols=* from=t where=(OR (= d #0.5#) (= d #47119#))"},
        ValidCase{"select * from t where f = TRUE or f = no or f IS NOT NULL or f is null",
                  "cols=* from=t where=(OR (= f TRUE) (= f FALSE) (IS NOT NULL f) (IS NULL f))"},
        ValidCase{"select * from t where g = {guid '{00000001-0002-0003-0405-060708090A0B}'}",
                  "cols=* from=t where=(= g {guid 1 0 0 0 2 0 3 0 4 5 6 7 8 9 10 11})"},
        // Precedence: NOT binds tighter than AND, AND tighter than OR.
        ValidCase{"select * from t where not a = 1 and b = 2 or c = 3",
                  "cols=* from=t where=(OR (AND (NOT (= a 1)) (= b 2)) (= c 3))"},
        ValidCase{"select * from t where a = 1 and (b = 2 or not (c = 3))",
                  "cols=* from=t where=(AND (= a 1) (OR (= b 2) (NOT (= c 3))))"},
        ValidCase{"select * from t where a not like 'x*' and b like '%y_' and 5 < a",
                  "cols=* from=t where=(AND (NOT LIKE a 'x*') (LIKE b '%y_') (< 5 a))"},
        ValidCase{"select * from t where a in (1, 'two', #2000-01-01#) and b not in (NULL)",
                  "cols=* from=t where=(AND (IN a 1 'two' #36526#) (NOT IN b NULL))"},
        ValidCase{"select * from t where a between -1 and 1 and b not between c and 2",
                  "cols=* from=t where=(AND (BETWEEN a -1 1) (NOT BETWEEN b c 2))"},
        ValidCase{"select * from t where t.a = `t`.`b` and flag",
                  "cols=* from=t where=(AND (= t.a t.b) flag)"},
        ValidCase{"SeLeCt * FrOm t WhErE a<>b", "cols=* from=t where=(<> a b)"}));

struct InvalidCase {
    const char* sql;
    const char* sqlstate;
    const char* messagePart; // the message must contain this
};

void PrintTo(const InvalidCase& c, std::ostream* os) {
    *os << c.sql;
}

class ParseInvalid : public testing::TestWithParam<InvalidCase> {};

// Only DriverError is caught; FAIL records a failure if parsing succeeds, and any other exception
// escapes and fails the test.
TEST_P(ParseInvalid, FailsWithStateAndPosition) {
    try {
        parseStatement(GetParam().sql);
        FAIL() << "parsed: " << GetParam().sql;
    } catch (const DriverError& error) {
        // Syntax errors report 42000, while statements that would change data report HY000 with a
        // read-only message.
        EXPECT_STREQ(error.sqlstate(), GetParam().sqlstate) << GetParam().sql;
        // Positions count characters from 1: in "select * form t" the f of 'form' is the tenth
        // character, and in the ä case 'oder' is at 29 only if ä counts as one character, not two
        // bytes.
        EXPECT_NE(std::string(error.what()).find(GetParam().messagePart), std::string::npos)
            << GetParam().sql << " -> " << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ParseInvalid,
    testing::Values(
        InvalidCase{"select * form t", "42000", "position 10 near 'form'"},
        InvalidCase{"select a b c from t", "42000", "position 12 near 'c'"},
        InvalidCase{"select * from t where", "42000", "position 22 at the end"},
        InvalidCase{"select * from t where a = 'open", "42000", "position 27 near ''open'"},
        InvalidCase{"select * from [open", "42000", "position 15"},
        InvalidCase{"select * from t where a = #2021-02-29#", "42000", "invalid date"},
        InvalidCase{"select * from t where a = #13/1/2000#", "42000", "invalid date"},
        InvalidCase{"select * from t where (a = 1", "42000", "expected ')'"},
        InvalidCase{"select * from t where ä = 1 oder b = 2", "42000", "position 29 near 'oder'"},
        InvalidCase{"select * from t where a not = 1", "42000", "expected LIKE, IN or BETWEEN"},
        InvalidCase{"select * from t order by", "42000", "position 25 at the end"},
        InvalidCase{"select * from t extra words", "42000", "near 'words'"},
        InvalidCase{"select top x * from t", "42000", "TOP needs a whole number"},
        InvalidCase{"", "42000", "expected SELECT"},
        InvalidCase{"insert into t values (1)", "HY000", "read-only"},
        InvalidCase{"UPDATE t SET a = 1", "HY000", "read-only"},
        InvalidCase{"delete from t", "HY000", "read-only"},
        InvalidCase{"drop table t", "HY000", "read-only"},
        InvalidCase{"create table t (a int)", "HY000", "read-only"},
        InvalidCase{"alter table t add b int", "HY000", "read-only"},
        InvalidCase{"select * into u from t", "HY000", "read-only"}));

// 100000 open parentheses must give the nesting error in 42000 instead of running out of stack.
TEST(ParseLimits, DeepNestingIsASyntaxErrorNotACrash) {
    const std::string deep = "select * from t where " + std::string(100000, '(') + "a = 1";
    try {
        parseStatement(deep);
        FAIL();
    } catch (const DriverError& error) {
        EXPECT_STREQ(error.sqlstate(), "42000");
        EXPECT_NE(std::string(error.what()).find("nested too deeply"), std::string::npos);
    }
    // 100 nested "not (" must still parse, so the depth limit has to leave room for that.
    std::string nots = "select * from t where ";
    for (int i = 0; i < 100; ++i)
        nots += "not (";
    // The 100 closing parentheses match the 100 "not (" openings, so only the depth is under test.
    nots += "a = 1" + std::string(100, ')');
    EXPECT_NO_THROW(parseStatement(nots));
}

} // namespace
} // namespace kelvara::driver::sql::ast
