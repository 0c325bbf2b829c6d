// Recursive-descent parser for Jet SELECT statements with joins, expressions,
// grouping, subqueries and UNION.
//
// Operator precedence is Access's, from the tightest: a sign written before
// a number literal, ^, unary -, * and /, \, Mod, + and -, &, the comparisons
// (= <> < > <= >= LIKE IN BETWEEN IS), NOT, AND, OR, XOR, EQV, IMP. So -2^2
// is 4 (the literal -2 squared), -(2)^2 is -4 and 1 + 2 & 3 is "33".

#include "driver/sql/jet/date_literal.hpp"
#include "driver/sql/jet/guid_literal.hpp"
#include "driver/sql/parse/query_ast.hpp"
#include "driver/sql/parse/token_cursor.hpp"

namespace kelvara::driver::sql::ast {
namespace {

using TokenKind = Token::Kind;

// Words that shape the statement and so cannot be bare names.
bool isReserved(std::string_view word) noexcept {
    // A word on this list is a name only when it is written in brackets or double quotes, because
    // isName checks the token kind first; nameOrCall still lets LEFT, RIGHT, MOD and ASC name
    // functions when "(" follows.
    return isOneOf(word, {"SELECT", "FROM",  "WHERE", "ORDER",    "BY",          "AND",   "OR",
                          "NOT",    "IS",    "NULL",  "LIKE",     "IN",          "BETWEEN", "TOP",
                          "DISTINCT", "DISTINCTROW", "AS", "ASC", "DESC",        "GROUP", "HAVING",
                          "UNION",  "JOIN",  "INNER", "LEFT",     "RIGHT",       "OUTER", "ON",
                          "INTO",   "XOR",   "EQV",   "IMP",      "MOD",         "EXISTS", "ALL"});
}

// Inherits privately, so peek, take, the accept and expect helpers and fail are used inside the
// parser but not exposed; parseStatement builds a fresh parser for each text.
class QueryParser : private TokenCursor {
public:
    explicit QueryParser(std::string_view sql) : TokenCursor(sql) {}

    // Call this once per parser: the parameter count it reports is the total of every ? taken from
    // the whole text.
    Statement statement();

private:
    void checkStatementKind();
    Query query();
    Select selectCore();
    std::optional<std::uint64_t> topCount();
    void selectItems(Select& select);
    std::vector<OrderItem> orderBy();

    std::unique_ptr<TableRef> fromList();
    std::unique_ptr<TableRef> joinedTable();
    std::unique_ptr<TableRef> tablePrimary();
    std::string optionalAlias();

    bool isName(std::size_t ahead = 0) const;
    std::string name();

    ExprPtr expression();
    ExprPtr binaryLevel(int level);
    ExprPtr notLevel();
    ExprPtr comparison();
    ExprPtr comparisonTail(ExprPtr left);
    ExprPtr binaryArithmetic(int level);
    ExprPtr unaryMinus();
    ExprPtr power();
    ExprPtr primary();
    ExprPtr literal(const Token& token, Literal value);
    ExprPtr numberLiteral(const Token& token);
    ExprPtr powerTail(ExprPtr left);
    ExprPtr nameOrCall();
    ExprPtr call(const Token& nameToken, std::string functionName);
    ExprPtr escape();
    QueryPtr parenthesizedQuery();

    // Every Expr is built here or in balanced, and both charge the size of one Expr to
    // chargeRunning before allocating; a new node has height 1, so leaves need no measuring.
    static ExprPtr node(Expr::Kind kind, const Token& at) {
        chargeRunning(sizeof(Expr), "Parsing the statement");
        auto expr = std::make_unique<Expr>();
        expr->kind = kind;
        expr->offset = at.offset;
        expr->position = at.position;
        return expr;
    }
    // The order of the operands is kept, and measured checks the height of each binary node, so a
    // long chain that leans to the left fails once it passes kMaxNesting.
    ExprPtr binary(BinaryOp op, ExprPtr left, ExprPtr right, const Token& at) const {
        auto expr = node(Expr::Kind::Binary, at);
        expr->binary = op;
        expr->operands.push_back(std::move(left));
        expr->operands.push_back(std::move(right));
        return measured(std::move(expr), at);
    }
    ExprPtr measured(ExprPtr expr, const Token& at) const;
    ExprPtr balanced(BinaryOp op, std::vector<ExprPtr>& run, const std::vector<std::size_t>& offsets,
                     std::size_t first, std::size_t last, bool root) const;

    // A lower limit than a condition's alone: a subquery's frames are deeper.
    static constexpr int kMaxNesting = 200;

    // Shared counter that is handed, with kMaxNesting, to every NestingGuard the parser opens at a
    // parenthesis, a subquery, NOT, a minus sign or a call.
    int nesting_ = 0;
    // Next index for ?. It is shared by every SELECT of a UNION and by every subquery, so in WHERE
    // a = ? AND b IN (SELECT c FROM t WHERE d = ?) the markers get 0 and 1.
    std::size_t parameters_ = 0;
};

// Notes the height of the tree under `expr`. Every level the binder and the
// evaluator walk counts against the same limit as the parser's own nesting,
// so a chain of operators that nest to the left (a - b - c ...) is bounded
// like parentheses are.
ExprPtr QueryParser::measured(ExprPtr expr, const Token& at) const {
    // The height is one more than the tallest operand. For example a - b is 2 and (a - b) - c is
    // 3, so n operands joined by - reach height n, and 201 of them fail against the limit of 200.
    std::uint32_t below = 0;
    for (const ExprPtr& operand : expr->operands)
        below = std::max(below, operand->height);
    expr->height = below + 1;
    if (expr->height > static_cast<std::uint32_t>(kMaxNesting))
        fail(at, "the statement is nested too deeply");
    return expr;
}

// Joins the operands run[first, last) of one associative operator (AND, OR,
// &, +) into a balanced tree, so that a chain of thousands of terms is only
// as deep as its logarithm. AND and OR give the same answer in any grouping
// and still stop at the first deciding term; & joins texts in any grouping;
// + is not associative across types (text and numbers), so the inner nodes
// of a run of + are marked and the run is added from left to right.
ExprPtr QueryParser::balanced(BinaryOp op, std::vector<ExprPtr>& run,
                              const std::vector<std::size_t>& offsets, std::size_t first,
                              std::size_t last, bool root) const {
    // A range of one operand is that operand itself; callers always pass a non-empty range, so the
    // recursion ends here.
    if (last - first == 1)
        return std::move(run[first]);
    // offsets[i] is the operator between run[i] and run[i + 1], so the node joining [first,
    // middle) to [middle, last) takes offsets[middle - 1]. For a + b + c + d + e, middle 2 gives
    // (a + b) + (c + (d + e)), with height 4 instead of 5.
    const std::size_t middle = first + (last - first) / 2;
    chargeRunning(sizeof(Expr), "Parsing the statement");
    auto expr = std::make_unique<Expr>();
    expr->kind = Expr::Kind::Binary;
    expr->binary = op;
    expr->offset = offsets[middle - 1];
    // Only the nodes below the root of a + run get runLink; a run of two operands is a root alone
    // and stays an ordinary +.
    expr->runLink = op == BinaryOp::Add && !root;
    expr->operands.push_back(balanced(op, run, offsets, first, middle, false));
    expr->operands.push_back(balanced(op, run, offsets, middle, last, false));
    // The whole run has been consumed by now, so an error for too much depth points at the token
    // that follows the run.
    return measured(std::move(expr), peek());
}

// statement := [EXPLAIN] query [;]
Statement QueryParser::statement() {
    Statement result;
    // EXPLAIN is taken before the kind check, so EXPLAIN followed by a write statement is refused
    // like the write statement alone.
    result.explain = acceptWord("EXPLAIN");
    checkStatementKind();
    result.query = query();
    // One trailing semicolon is allowed; anything after it, including a second statement, fails at
    // the end check.
    acceptSymbol(";");
    if (peek().kind != TokenKind::End)
        fail(peek(), "expected the end of the statement");
    result.parameterCount = parameters_;
    return result;
}

// Only the first token is examined, so known unsupported or writing statements get a clear message
// before any grammar error.
void QueryParser::checkStatementKind() {
    const Token& first = peek();
    if (first.kind == TokenKind::Symbol && first.text == "{")
        unsupported(first, "Procedure calls are");
    // Write verbs are refused by their own name, put in upper case for the message.
    if (first.kind == TokenKind::Word && isWriteStatement(first.text))
        readOnly(upperAscii(first.text) + " statements");
    if (first.kind == TokenKind::Word && sameWord(first.text, "TRANSFORM"))
        unsupported(first, "Crosstab (TRANSFORM ... PIVOT) queries are");
    if (first.kind == TokenKind::Word &&
        isOneOf(first.text, {"PARAMETERS", "EXEC", "EXECUTE", "CALL", "WITH"}))
        unsupported(first, first.text + " statements are");
    // The query may open with SELECT or with "(" followed by SELECT, which matches the
    // parenthesized first select that query() accepts.
    if (!isWord("SELECT") && !(isSymbol("(") && isWord("SELECT", 1)))
        fail(first, "expected SELECT");
}

// select [UNION [ALL] select]... [ORDER BY ...]; each select may stand in
// parentheses.
Query QueryParser::query() {
    Query result;
    result.offset = peek().offset;
    do {
        // A parenthesized select in a UNION chain is parsed as a whole nested query under the
        // nesting guard, and then only its one SELECT is kept, e.g. (SELECT a FROM t) UNION SELECT
        // b FROM u.
        if (isSymbol("(") && isWord("SELECT", 1)) {
            const NestingGuard guard(*this, nesting_, kMaxNesting, take());
            Query inner = query();
            expectSymbol(")");
            // A UNION or ORDER BY inside the parentheses is refused rather than flattened, since
            // only selects.front() is moved into the result.
            if (inner.selects.size() != 1 || !inner.orderBy.empty())
                unsupported(peek(), "A UNION or ORDER BY inside parentheses of a UNION is");
            result.selects.push_back(std::move(inner.selects.front()));
        } else {
            result.selects.push_back(selectCore());
        }
        if (!isWord("UNION"))
            break;
        take();
        // Each UNION adds one flag, so unionAll always has one entry fewer than selects; true
        // means ALL, which keeps duplicates.
        result.unionAll.push_back(acceptWord("ALL"));
    } while (true);
    // ORDER BY is read once, after the last select, and belongs to the whole query rather than to
    // that select.
    if (acceptWord("ORDER")) {
        expectWord("BY");
        result.orderBy = orderBy();
    }
    return result;
}

// Clauses are read in a fixed order: quantifier, TOP, items, FROM, WHERE, GROUP BY, HAVING. A
// clause out of that order ends the select and then fails where the caller expects ")" or the end
// of the statement.
Select QueryParser::selectCore() {
    expectWord("SELECT");
    Select select;
    // DISTINCT, DISTINCTROW and ALL exclude each other; ALL is the default and sets nothing.
    if (acceptWord("DISTINCT"))
        select.distinct = true;
    else if (acceptWord("DISTINCTROW"))
        select.distinctRow = true;
    else
        acceptWord("ALL");
    if (acceptWord("TOP")) {
        select.top = topCount();
        select.topPercent = acceptWord("PERCENT");
    }
    selectItems(select);
    // INTO would write a table, so it is refused as a write statement; it is caught only right
    // after the item list.
    if (isWord("INTO"))
        readOnly("SELECT ... INTO");
    if (acceptWord("FROM"))
        select.from = fromList();
    if (acceptWord("WHERE"))
        select.where = expression();
    if (acceptWord("GROUP")) {
        expectWord("BY");
        do {
            select.groupBy.push_back(expression());
        } while (acceptSymbol(","));
    }
    // HAVING is accepted here even when there is no GROUP BY.
    if (acceptWord("HAVING"))
        select.having = expression();
    return select;
}

std::optional<std::uint64_t> QueryParser::topCount() {
    // The token is taken before it is checked, so TOP followed by a name fails at that name. A
    // count such as TOP 10 must be a Number token whose parsed exponent is not negative and whose
    // magnitude is at most 2^62.
    const Token& count = take();
    const auto value = parseExactNumber(count.text);
    if (count.kind != TokenKind::Number || !value || value->exponent < 0 ||
        value->magnitude > (UInt128{1} << 62))
        fail(count, "TOP needs a whole number");
    return static_cast<std::uint64_t>(integerThreshold(*value, 0).floor);
}

void QueryParser::selectItems(Select& select) {
    do {
        SelectItem item;
        item.offset = peek().offset;
        if (acceptSymbol("*")) {
            item.allColumns = true;
        } else if (isName() && isSymbol(".", 1) && isSymbol("*", 2)) {
            item.allColumns = true;
            item.star = name();
            take(); // .
            take(); // *
        } else {
            item.expr = expression();
            if (acceptWord("AS")) {
                if (!isName())
                    fail(peek(), "expected a name after AS");
                item.alias = name();
            } else if (isName() && !isWord("FROM")) {
                item.alias = name(); // a bare alias, as Access also accepts
            }
        }
        select.items.push_back(std::move(item));
    } while (acceptSymbol(","));
}

std::vector<OrderItem> QueryParser::orderBy() {
    std::vector<OrderItem> items;
    do {
        OrderItem item;
        item.expr = expression();
        if (acceptWord("DESC"))
            item.descending = true;
        else
            acceptWord("ASC");
        items.push_back(std::move(item));
    } while (acceptSymbol(","));
    return items;
}

// a, b, c: a cross join whose condition is in WHERE.
std::unique_ptr<TableRef> QueryParser::fromList() {
    // Commas bind more loosely than joins and build a tree that leans left: a, b JOIN c ON x, d
    // gives ((a CROSS (b JOIN c)) CROSS d).
    auto left = joinedTable();
    while (isSymbol(",")) {
        const Token& comma = take();
        auto join = std::make_unique<TableRef>();
        join->kind = TableRef::Kind::Join;
        join->join = JoinKind::Cross;
        join->offset = comma.offset;
        join->left = std::move(left);
        join->right = joinedTable();
        left = std::move(join);
    }
    return left;
}

// Joins chain to the left, so a JOIN b ON x JOIN c ON y is (a JOIN b) JOIN c. The right side is a
// single tablePrimary, so a join nested on the right needs parentheses.
std::unique_ptr<TableRef> QueryParser::joinedTable() {
    auto left = tablePrimary();
    while (true) {
        // The keyword token is kept so that the join node's offset points at INNER, LEFT, RIGHT or
        // a bare JOIN.
        const Token& at = peek();
        JoinKind kind = JoinKind::Inner;
        if (acceptWord("INNER")) {
            kind = JoinKind::Inner;
        } else if (acceptWord("LEFT")) {
            kind = JoinKind::Left;
            acceptWord("OUTER");
        } else if (acceptWord("RIGHT")) {
            kind = JoinKind::Right;
            acceptWord("OUTER");
        } else if (isWord("FULL")) {
            unsupported(at, "FULL OUTER JOIN is");
        } else if (isWord("CROSS")) {
            unsupported(at, "CROSS JOIN is");
        } else if (!isWord("JOIN")) {
            return left;
        }
        expectWord("JOIN");
        auto join = std::make_unique<TableRef>();
        join->kind = TableRef::Kind::Join;
        join->join = kind;
        join->offset = at.offset;
        join->left = std::move(left);
        join->right = tablePrimary();
        // Every INNER, LEFT and RIGHT join needs ON; a cross product can only be written with
        // commas.
        expectWord("ON");
        join->on = expression();
        left = std::move(join);
    }
}

std::unique_ptr<TableRef> QueryParser::tablePrimary() {
    const Token& at = peek();
    // The ODBC outer join escape only wraps a join chain; the braces add no node.
    if (isSymbol("{") && isWord("oj", 1)) { // {oj a LEFT JOIN b ON ...}
        take();
        take();
        auto inner = joinedTable();
        expectSymbol("}");
        return inner;
    }
    if (isSymbol("(")) {
        // A parenthesis opens either a derived table, when SELECT follows, or a grouped FROM list
        // such as (a INNER JOIN b ON x) INNER JOIN c ON y, which returns the inner tree without a
        // node of its own.
        const NestingGuard guard(*this, nesting_, kMaxNesting, take());
        if (isWord("SELECT")) {
            auto derived = std::make_unique<TableRef>();
            derived->kind = TableRef::Kind::Derived;
            derived->offset = at.offset;
            derived->derived = std::make_unique<Query>(query());
            expectSymbol(")");
            derived->alias = optionalAlias();
            return derived;
        }
        auto inner = fromList();
        expectSymbol(")");
        return inner;
    }
    if (!isName())
        fail(peek(), "expected a table name");
    auto table = std::make_unique<TableRef>();
    table->kind = TableRef::Kind::Named;
    table->offset = at.offset;
    table->name = name();
    // The dotted form and IN are refused after the name has been read, so the error points at the
    // dot or at IN.
    if (isSymbol("."))
        unsupported(peek(), "Qualified table names are");
    if (isWord("IN"))
        unsupported(peek(), "Tables of other databases are");
    table->alias = optionalAlias();
    return table;
}

// After AS a name is required. Without AS, any quoted name or word that is not reserved is taken,
// so in FROM Orders t1 the alias is t1, while WHERE, JOIN or ON end the item.
std::string QueryParser::optionalAlias() {
    if (acceptWord("AS")) {
        if (!isName())
            fail(peek(), "expected an alias after AS");
        return name();
    }
    if (isName())
        return name();
    return {};
}

// Bracketed and double-quoted tokens are names whatever their text, so [Select] is a name; a plain
// word is a name only if it is not reserved.
bool QueryParser::isName(std::size_t ahead) const {
    const Token& token = peek(ahead);
    if (token.kind == TokenKind::QuotedName || token.kind == TokenKind::DoubleQuoted)
        return true;
    return token.kind == TokenKind::Word && !isReserved(token.text);
}

// Returns the token's text; an empty bracketed name [] is refused here.
std::string QueryParser::name() {
    const Token& token = take();
    if (token.kind == TokenKind::QuotedName && token.text.empty())
        fail(token, "a name cannot be empty");
    return token.text;
}

// Parsing starts at the loosest level, IMP, and descends through binaryLevel, notLevel,
// comparison, binaryArithmetic, unaryMinus, power and primary.
ExprPtr QueryParser::expression() {
    return binaryLevel(0);
}

// The logical operators, loosest first: IMP, EQV, XOR, OR, AND.
ExprPtr QueryParser::binaryLevel(int level) {
    static constexpr std::array<std::pair<std::string_view, BinaryOp>, 5> kLevels{{
        {"IMP", BinaryOp::Imp},
        {"EQV", BinaryOp::Eqv},
        {"XOR", BinaryOp::Xor},
        {"OR", BinaryOp::Or},
        {"AND", BinaryOp::And},
    }};
    // Level 5 lies past the last logical operator, so parsing hands over to NOT.
    if (level == static_cast<int>(kLevels.size()))
        return notLevel();
    auto left = binaryLevel(level + 1);
    const auto& [word, op] = kLevels[static_cast<std::size_t>(level)];
    // AND and OR chains are gathered and balanced so that thousands of terms stay shallow. IMP,
    // EQV and XOR fold to the left one operator at a time, e.g. a XOR b XOR c is (a XOR b) XOR c.
    if ((op == BinaryOp::And || op == BinaryOp::Or) && isWord(word)) {
        std::vector<ExprPtr> run;
        std::vector<std::size_t> offsets;
        run.push_back(std::move(left));
        while (isWord(word)) {
            offsets.push_back(take().offset);
            run.push_back(binaryLevel(level + 1));
        }
        return balanced(op, run, offsets, 0, run.size(), true);
    }
    while (isWord(word)) {
        const Token& at = take();
        left = binary(op, std::move(left), binaryLevel(level + 1), at);
    }
    return left;
}

// NOT binds more loosely than comparisons, so NOT a = b is NOT (a = b); each NOT in NOT NOT x adds
// one Unary node under the nesting guard.
ExprPtr QueryParser::notLevel() {
    if (!isWord("NOT"))
        return comparison();
    const Token& at = take();
    const NestingGuard guard(*this, nesting_, kMaxNesting, at);
    auto expr = node(Expr::Kind::Unary, at);
    expr->unary = UnaryOp::Not;
    expr->operands.push_back(notLevel());
    return measured(std::move(expr), at);
}

// Arithmetic levels, loosest first: &, + -, Mod, \, * /.
ExprPtr QueryParser::comparison() {
    return comparisonTail(binaryArithmetic(0));
}

// Comparisons fold to the left, and each right side is a full arithmetic expression, so a = b = c
// is (a = b) = c.
ExprPtr QueryParser::comparisonTail(ExprPtr left) {
    while (true) {
        const Token& at = peek();
        if (const auto op = compareOperator(at)) {
            take();
            if (isWord("ANY") || isWord("ALL") || isWord("SOME"))
                unsupported(peek(), "Comparisons with ANY, SOME or ALL are");
            auto expr = binary(BinaryOp::Compare, std::move(left), binaryArithmetic(0), at);
            expr->compare = *op;
            left = std::move(expr);
            continue;
        }
        if (acceptWord("IS")) {
            auto expr = node(Expr::Kind::IsNull, at);
            expr->negated = acceptWord("NOT");
            expectWord("NULL");
            expr->operands.push_back(std::move(left));
            left = measured(std::move(expr), at);
            continue;
        }
        // Here NOT is only a prefix of LIKE, IN or BETWEEN; any other NOT after an operand, as in
        // a NOT b, fails at the word that follows NOT.
        const bool negated = isWord("NOT") && (isWord("LIKE", 1) || isWord("IN", 1) ||
                                               isWord("BETWEEN", 1));
        if (negated)
            take();
        else if (isWord("NOT"))
            fail(peek(1), "expected LIKE, IN or BETWEEN");
        if (acceptWord("LIKE")) {
            auto expr = node(Expr::Kind::Like, at);
            expr->negated = negated;
            expr->operands.push_back(std::move(left));
            expr->operands.push_back(binaryArithmetic(0));
            if (isSymbol("{") && isWord("escape", 1))
                unsupported(peek(), "LIKE with {escape} is");
            left = measured(std::move(expr), at);
        } else if (acceptWord("IN")) {
            expectSymbol("(");
            // IN ( SELECT makes an InQuery with the subquery in query and the tested value as its
            // only operand; otherwise an InList holds the tested value first and then each list
            // item, each a full expression.
            const bool subquery = isWord("SELECT");
            auto expr = node(subquery ? Expr::Kind::InQuery : Expr::Kind::InList, at);
            expr->negated = negated;
            expr->operands.push_back(std::move(left));
            if (subquery) {
                const NestingGuard guard(*this, nesting_, kMaxNesting, peek());
                expr->query = std::make_unique<Query>(query());
            } else {
                do {
                    expr->operands.push_back(expression());
                } while (acceptSymbol(","));
            }
            expectSymbol(")");
            left = measured(std::move(expr), at);
        } else if (acceptWord("BETWEEN")) {
            auto expr = node(Expr::Kind::Between, at);
            expr->negated = negated;
            expr->operands.push_back(std::move(left));
            // Both bounds are read at arithmetic level, so the AND between them is consumed here
            // and is never a logical AND: a BETWEEN 1 AND 5 AND b is (a BETWEEN 1 AND 5) AND b.
            expr->operands.push_back(binaryArithmetic(0));
            expectWord("AND");
            expr->operands.push_back(binaryArithmetic(0));
            left = measured(std::move(expr), at);
        } else {
            return left;
        }
    }
}

// Level 0 is &, level 1 is + and -, level 2 is Mod, level 3 is \, level 4 is * and /, and level 5
// hands over to unary minus; each level folds to the left, except that runs of & or + are gathered
// and balanced.
ExprPtr QueryParser::binaryArithmetic(int level) {
    if (level == 5)
        return unaryMinus();
    auto left = binaryArithmetic(level + 1);
    // The operands of the current run of & or +, kept apart to be balanced.
    std::vector<ExprPtr> run;
    std::vector<std::size_t> offsets;
    BinaryOp runOp = BinaryOp::Add;
    // closeRun turns the gathered run into one balanced tree in left and empties both buffers. It
    // runs before any other operator of this level and before returning, so the order of
    // evaluation is kept.
    const auto closeRun = [&] {
        if (!run.empty())
            left = balanced(runOp, run, offsets, 0, run.size(), true);
        run.clear();
        offsets.clear();
    };
    while (true) {
        const Token& at = peek();
        std::optional<BinaryOp> op;
        if (level == 0 && isSymbol("&"))
            op = BinaryOp::Concat;
        else if (level == 1 && isSymbol("+"))
            op = BinaryOp::Add;
        else if (level == 1 && isSymbol("-"))
            op = BinaryOp::Subtract;
        else if (level == 2 && isWord("MOD"))
            op = BinaryOp::Mod;
        else if (level == 3 && isSymbol("\\"))
            op = BinaryOp::IntDivide;
        else if (level == 4 && isSymbol("*"))
            op = BinaryOp::Multiply;
        else if (level == 4 && isSymbol("/"))
            op = BinaryOp::Divide;
        if (!op) {
            closeRun();
            return left;
        }
        take();
        auto right = binaryArithmetic(level + 1);
        // Trace 1 + 2 - 3 + 4: the run [1, 2] closes at - into (1 + 2), which becomes ((1 + 2) -
        // 3); the next + starts a new run with that as its first operand. Only one operator can
        // fill a run at a given level, so runOp never changes within a run.
        if (*op == BinaryOp::Concat || *op == BinaryOp::Add) {
            if (run.empty())
                run.push_back(std::move(left));
            run.push_back(std::move(right));
            offsets.push_back(at.offset);
            runOp = *op;
            continue;
        }
        closeRun();
        left = binary(*op, std::move(left), std::move(right), at);
    }
}

// Unary minus binds more tightly than * and / but more loosely than ^, so -a * b is (-a) * b and
// -x ^ 2 is -(x ^ 2).
ExprPtr QueryParser::unaryMinus() {
    const Token& at = peek();
    // A plus sign is dropped, so +x parses as x.
    if (acceptSymbol("+"))
        return unaryMinus();
    if (!acceptSymbol("-"))
        return power();
    const NestingGuard guard(*this, nesting_, kMaxNesting, at);
    // A minus written before a number literal is part of the literal, as
    // Access reads it: -32768 stays an Integer and -10^2 is (-10)^2 = 100,
    // while -(10)^2 and -x^2 negate the power.
    if (peek().kind == TokenKind::Number) {
        auto number = numberLiteral(take());
        // The literal takes the offset and position of the minus sign, so messages point at the
        // sign rather than at the digits.
        number->offset = at.offset;
        number->position = at.position;
        // Minus zero is not marked negative, while the text still gets its sign, e.g. 32768
        // becomes "-32768".
        number->literal.number.negative = !number->literal.number.isZero();
        number->literal.text = "-" + number->literal.text;
        return powerTail(std::move(number));
    }
    auto expr = node(Expr::Kind::Unary, at);
    expr->unary = UnaryOp::Negate;
    // Before anything other than a number literal, the sign nests a Unary Negate, so - - x gives
    // two of them.
    expr->operands.push_back(unaryMinus());
    return measured(std::move(expr), at);
}

ExprPtr QueryParser::power() {
    return powerTail(primary());
}

// The exponent is read by unaryMinus, which reaches power again, so ^ groups to the right: 2 ^ 3 ^
// 2 is 2 ^ (3 ^ 2) = 512, and 2 ^ -3 ^ 2 is 2 ^ ((-3) ^ 2).
ExprPtr QueryParser::powerTail(ExprPtr left) {
    while (isSymbol("^")) {
        const Token& at = take();
        // The exponent may carry its own sign: 2^-1.
        left = binary(BinaryOp::Power, std::move(left), unaryMinus(), at);
    }
    return left;
}

ExprPtr QueryParser::literal(const Token& token, Literal value) {
    auto expr = node(Expr::Kind::Literal, token);
    expr->literal = std::move(value);
    return expr;
}

// The literal keeps both the exact value from parseExactNumber and the token text as written; text
// that does not parse fails at the token.
ExprPtr QueryParser::numberLiteral(const Token& token) {
    Literal value;
    value.kind = Literal::Kind::Number;
    const auto number = parseExactNumber(token.text);
    if (!number)
        fail(token, "invalid number");
    value.number = *number;
    value.text = token.text;
    return literal(token, std::move(value));
}

// Word tokens fall through the switch to the checks for Boolean words, NULL and EXISTS before they
// are read as a name or a call.
ExprPtr QueryParser::primary() {
    const Token& token = peek();
    switch (token.kind) {
    case TokenKind::Number:
        return numberLiteral(take());
    case TokenKind::String:
        take();
        return literal(token, Literal{Literal::Kind::String, token.text, {}, 0.0, false, {}});
    case TokenKind::Date: {
        take();
        const auto days = parseAccessDate(token.text);
        if (!days)
            fail(token, "invalid date");
        return literal(token, Literal{Literal::Kind::DateTime, token.text, {}, *days, false, {}});
    }
    case TokenKind::DoubleQuoted:
        // "x" on its own becomes a QuotedName, while "x".y is read as a qualified column by
        // nameOrCall.
        if (!isSymbol(".", 1)) {
            take();
            auto expr = node(Expr::Kind::QuotedName, token);
            expr->name = token.text;
            return expr;
        }
        return nameOrCall();
    case TokenKind::QuotedName:
        return nameOrCall();
    case TokenKind::Word:
        break;
    case TokenKind::Symbol:
        if (token.text == "?") {
            take();
            auto expr = node(Expr::Kind::Parameter, token);
            expr->parameter = parameters_++;
            return expr;
        }
        if (token.text == "{")
            return escape();
        // A parenthesized SELECT is a scalar Subquery placed at the "(" token; any other contents
        // are a grouped expression, returned as it is with no node for the parentheses.
        if (token.text == "(") {
            const NestingGuard guard(*this, nesting_, kMaxNesting, take());
            if (isWord("SELECT")) {
                auto expr = node(Expr::Kind::Subquery, token);
                expr->query = std::make_unique<Query>(query());
                expectSymbol(")");
                return expr;
            }
            auto inner = expression();
            expectSymbol(")");
            return inner;
        }
        fail(token, "expected a value");
    case TokenKind::End:
        fail(token, "expected a value");
    }
    // TRUE, YES, ON, FALSE, NO and OFF are Boolean literals unless "(" follows, in which case they
    // fall through to nameOrCall.
    if (isOneOf(token.text, {"TRUE", "YES", "ON", "FALSE", "NO", "OFF"}) && !isSymbol("(", 1)) {
        take();
        const bool value = isOneOf(token.text, {"TRUE", "YES", "ON"});
        return literal(token, Literal{Literal::Kind::Bool, token.text, {}, 0.0, value, {}});
    }
    // NULL becomes a default-constructed Literal placed at the word.
    if (acceptWord("NULL"))
        return literal(token, Literal{});
    if (isWord("EXISTS")) {
        take();
        auto expr = node(Expr::Kind::Exists, token);
        expr->query = parenthesizedQuery();
        return expr;
    }
    return nameOrCall();
}

// The guard is opened before "(" is checked, so an EXISTS nested too deeply fails at its
// parenthesis.
QueryPtr QueryParser::parenthesizedQuery() {
    const NestingGuard guard(*this, nesting_, kMaxNesting, peek());
    expectSymbol("(");
    if (!isWord("SELECT"))
        fail(peek(), "expected SELECT");
    auto inner = std::make_unique<Query>(query());
    expectSymbol(")");
    return inner;
}

// name, qualifier.name, or name(arguments). Left, Right, Mod and Asc are
// keywords and names of functions: before "(" they are functions.
ExprPtr QueryParser::nameOrCall() {
    // Reserved words cannot be called, apart from LEFT, RIGHT, MOD and ASC, so Left(Name, 3) is a
    // call, while any other reserved word is left to the name check, which refuses it.
    const Token& token = peek();
    if (token.kind == TokenKind::Word && isSymbol("(", 1) &&
        (!isReserved(token.text) || isOneOf(token.text, {"LEFT", "RIGHT", "MOD", "ASC"}))) {
        take();
        return call(token, token.text);
    }
    // Left$(...), Format$(...): the text-returning spellings.
    if (token.kind == TokenKind::Word && isSymbol("$", 1) && isSymbol("(", 2)) {
        take();
        take();
        return call(token, token.text);
    }
    if (!isName())
        fail(token, "expected a column name or a value");
    auto expr = node(Expr::Kind::Column, token);
    expr->name = name();
    // At most one qualifier, after . or !: both t.Price and t!Price give the qualifier t and the
    // name Price.
    if (acceptSymbol(".") || acceptSymbol("!")) {
        if (!isName())
            fail(peek(), "expected a column name after '.'");
        expr->qualifier = std::move(expr->name);
        expr->name = name();
    }
    return expr;
}

// The nesting guard and the node sit at the function name. Count(*) returns with star set and
// skips measured, since its height stays 1; an empty argument list such as Now() is allowed.
ExprPtr QueryParser::call(const Token& nameToken, std::string functionName) {
    const NestingGuard guard(*this, nesting_, kMaxNesting, nameToken);
    auto expr = node(Expr::Kind::Call, nameToken);
    expr->name = std::move(functionName);
    expectSymbol("(");
    if (acceptSymbol("*")) {
        expr->star = true;
        expectSymbol(")");
        return expr;
    }
    // DISTINCT inside the parentheses is refused for every function, not only for aggregates.
    if (isWord("DISTINCT"))
        unsupported(peek(), "DISTINCT inside an aggregate is");
    if (!acceptSymbol(")")) {
        do {
            expr->operands.push_back(expression());
        } while (acceptSymbol(","));
        expectSymbol(")");
    }
    return measured(std::move(expr), nameToken);
}

// ODBC escapes: {fn name(...)}, {d '...'}, {t '...'}, {ts '...'}, {guid '...'}.
ExprPtr QueryParser::escape() {
    // The "{" and the kind word are taken without checking first; the word must be a plain Word.
    // For {fn name(...)} the closing brace must follow the call's ")".
    const Token& open = take();
    const Token& kind = take();
    if (kind.kind != TokenKind::Word)
        fail(kind, "expected fn, d, t, ts or guid after '{'");
    if (sameWord(kind.text, "fn")) {
        const Token& function = take();
        if (function.kind != TokenKind::Word)
            fail(function, "expected a function name");
        auto expr = call(function, function.text);
        expectSymbol("}");
        return expr;
    }
    // Any kind other than fn, d, t, ts and guid is refused, with the kind named in the message.
    if (!isOneOf(kind.text, {"d", "t", "ts", "guid"}))
        unsupported(kind, "The ODBC escape {" + kind.text + " ...} is");
    const Token& text = take();
    if (text.kind != TokenKind::String)
        fail(text, "expected a quoted value");
    Literal value;
    value.text = text.text;
    if (sameWord(kind.text, "guid")) {
        const auto bytes = parseGuid(text.text);
        if (!bytes)
            fail(text, "invalid GUID");
        value.kind = Literal::Kind::Guid;
        value.guid = *bytes;
    } else {
        // d, t and ts go to parseOdbcDateTime with the kind in lower case; the resulting literal
        // is placed at the opening brace.
        const auto days = parseOdbcDateTime(lowerAscii(kind.text), text.text);
        if (!days)
            fail(text, "invalid date or time");
        value.kind = Literal::Kind::DateTime;
        value.days = *days;
    }
    expectSymbol("}");
    return literal(open, std::move(value));
}

} // namespace

// A fresh parser for each call, so no parameter count or nesting depth carries over between
// statements.
Statement parseStatement(std::string_view sqlText) {
    return QueryParser(sqlText).statement();
}

std::optional<std::string_view> explainedStatement(std::string_view sqlText) {
    // Only the first token is read, with a bare Lexer and none of the parser's checks; the text
    // returned starts right after the word and keeps its leading space, so "EXPLAIN SELECT 1"
    // gives " SELECT 1".
    const Token first = Lexer(sqlText).next();
    if (first.kind != TokenKind::Word || !sameWord(first.text, "EXPLAIN"))
        return std::nullopt;
    return sqlText.substr(first.offset + first.text.size());
}

} // namespace kelvara::driver::sql::ast
