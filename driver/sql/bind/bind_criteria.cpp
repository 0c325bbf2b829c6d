// Criteria whose two sides can never be compared. Access refuses them when
// the statement is prepared, before any row is read ("Data type mismatch in
// criteria expression"): a Text column with a number or a date, a number
// with text, a GUID with anything but a GUID. Only what the statement
// writes is judged: columns of the tables in FROM and literals; the value
// of an expression, or a column of a saved query or derived table, is
// converted when the row is read.
#include "driver/sql/bind/query_binder_impl.hpp"

#include "driver/sql/jet/guid_literal.hpp"

namespace kelvara::driver::sql::binding {
namespace {

enum class Domain : std::uint8_t { Number, Date, Text, Guid, Binary, Unknown };

Domain domainOf(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Bool:
    case ColumnKind::Byte:
    case ColumnKind::Int16:
    case ColumnKind::Int32:
    case ColumnKind::Int64:
    case ColumnKind::Money:
    case ColumnKind::Float32:
    case ColumnKind::Float64:
    case ColumnKind::Numeric:
        return Domain::Number;
    case ColumnKind::DateTime:
    case ColumnKind::ExtendedDateTime:
        return Domain::Date;
    case ColumnKind::Text:
    case ColumnKind::Memo:
        return Domain::Text;
    case ColumnKind::Guid:
        return Domain::Guid;
    case ColumnKind::Binary:
    case ColumnKind::FixedBinary:
    case ColumnKind::Ole:
        return Domain::Binary;
    case ColumnKind::Unsupported:
        break;
    }
    return Domain::Unknown;
}

bool isWholeNumber(ColumnKind kind) {
    return kind == ColumnKind::Byte || kind == ColumnKind::Int16 || kind == ColumnKind::Int32 ||
           kind == ColumnKind::Int64;
}

// One side of a criterion, as far as the statement tells it.
struct Side {
    enum class Kind : std::uint8_t { Column, Literal, Other };
    Kind kind = Kind::Other;
    std::string name;  // Column
    ColumnKind columnKind = ColumnKind::Unsupported;
    Literal literal;   // Literal
    std::size_t position = 0;
};

Side sideOf(const Expr& expr, const BoundExpr& bound) {
    Side side;
    side.position = expr.position;
    const bool named = expr.kind == Expr::Kind::Column || expr.kind == Expr::Kind::QuotedName;
    if (named && std::holds_alternative<ColumnExpr>(bound.node) && bound.type.fromTable &&
        domainOf(bound.type.kind) != Domain::Unknown) {
        side.kind = Side::Kind::Column;
        side.name = expr.name;
        side.columnKind = bound.type.kind;
    } else if (expr.kind == Expr::Kind::Literal) {
        side.kind = Side::Kind::Literal;
        side.literal = expr.literal;
    } else if (expr.kind == Expr::Kind::QuotedName && std::holds_alternative<ConstantExpr>(bound.node)) {
        // "text" where no column has that name is a string.
        side.kind = Side::Kind::Literal;
        side.literal.kind = Literal::Kind::String;
        side.literal.text = expr.name;
    }
    return side;
}

std::string describe(const Side& side) {
    if (side.kind == Side::Kind::Column)
        return "column '" + side.name + "'";
    const Literal& literal = side.literal;
    switch (literal.kind) {
    case Literal::Kind::String:
        return "the text '" + literal.text + "'";
    case Literal::Kind::DateTime:
        return "the date #" + literal.text + "#";
    case Literal::Kind::Guid:
        return "the GUID '" + literal.text + "'";
    case Literal::Kind::Bool:
        if (literal.text.empty())
            return std::string("the value ") + (literal.boolean ? "TRUE" : "FALSE");
        break;
    default:
        break;
    }
    return "the value " + literal.text;
}

[[noreturn]] void mismatch(std::size_t position, const std::string& what) {
    throw DriverError(sqlstate::kInvalidCastValue,
                      "Data type mismatch in criteria expression at position " +
                          std::to_string(position) + ": " + what);
}

bool isNumberLiteral(const Literal& literal) {
    return literal.kind == Literal::Kind::Number || literal.kind == Literal::Kind::Bool;
}

// Whether a column of `kind` compares with the literal.
bool columnTakes(ColumnKind kind, const Literal& literal) {
    const Domain domain = domainOf(kind);
    switch (literal.kind) {
    case Literal::Kind::Null:
        return true;
    case Literal::Kind::Number:
    case Literal::Kind::Bool:
        return domain == Domain::Number || domain == Domain::Date;
    case Literal::Kind::DateTime:
        return domain == Domain::Date;
    case Literal::Kind::String:
        return domain == Domain::Text || (domain == Domain::Guid && parseGuid(literal.text));
    case Literal::Kind::Guid:
        return domain == Domain::Guid;
    }
    return false;
}

bool literalsCompare(const Literal& a, const Literal& b) {
    using K = Literal::Kind;
    if (a.kind == K::Null || b.kind == K::Null)
        return true;
    if (isNumberLiteral(a) || isNumberLiteral(b))
        return isNumberLiteral(a) && isNumberLiteral(b);
    return a.kind == b.kind;
}

bool columnsCompare(ColumnKind a, ColumnKind b) {
    const Domain x = domainOf(a), y = domainOf(b);
    const bool numberAndDate = (x == Domain::Number && y == Domain::Date) ||
                               (x == Domain::Date && y == Domain::Number);
    return x == y || numberAndDate;
}

void check(const Side& a, const Side& b) {
    using K = Side::Kind;
    if (a.kind == K::Other || b.kind == K::Other)
        return;
    if (a.kind == K::Literal && b.kind == K::Literal) {
        if (!literalsCompare(a.literal, b.literal))
            mismatch(a.position, describe(a) + " cannot be compared with " + describe(b));
        return;
    }
    if (a.kind == K::Column && b.kind == K::Column) {
        if (!columnsCompare(a.columnKind, b.columnKind))
            mismatch(a.position, describe(a) + " cannot be compared with " + describe(b));
        return;
    }
    const Side& column = a.kind == K::Column ? a : b;
    const Side& literal = a.kind == K::Column ? b : a;
    if (!columnTakes(column.columnKind, literal.literal))
        mismatch(literal.position, describe(column) + " cannot be compared with " + describe(literal));
}

// A literal compared with a column takes the column's form where that
// differs from its own: a number compared with a Single is the Single it
// rounds to (as the column shows its values), a text compared with a GUID
// the GUID it spells.
void takeColumnForm(const Side& column, const Side& literal, BoundExpr& constant) {
    if (column.kind != Side::Kind::Column || literal.kind != Side::Kind::Literal ||
        !std::holds_alternative<ConstantExpr>(constant.node))
        return;
    if (column.columnKind == ColumnKind::Float32 && literal.literal.kind == Literal::Kind::Number) {
        constant.node = ConstantExpr{Value::ofFloat32(exactToFloat(literal.literal.number))};
        constant.type = ExprType::of(ColumnKind::Float32, false);
    } else if (column.columnKind == ColumnKind::Guid && literal.literal.kind == Literal::Kind::String) {
        if (const auto guid = parseGuid(literal.literal.text)) {
            Value value;
            value.type = Value::Type::Guid;
            value.guid = *guid;
            constant.node = ConstantExpr{value};
            constant.type = ExprType::of(ColumnKind::Guid, false);
        }
    }
}

} // namespace

void checkComparison(const Expr& left, BoundExpr& boundLeft, const Expr& right,
                     BoundExpr& boundRight) {
    const Side a = sideOf(left, boundLeft);
    const Side b = sideOf(right, boundRight);
    // Two literals ('5' = 5) compare as values do when the row is read.
    if (a.kind != Side::Kind::Literal || b.kind != Side::Kind::Literal)
        check(a, b);
    takeColumnForm(a, b, boundRight);
    takeColumnForm(b, a, boundLeft);
}

void checkBetween(const Expr& subject, BoundExpr& boundSubject, const Expr& low, BoundExpr& boundLow,
                  const Expr& high, BoundExpr& boundHigh) {
    const Side from = sideOf(low, boundLow);
    const Side to = sideOf(high, boundHigh);
    if (from.kind == Side::Kind::Literal && to.kind == Side::Kind::Literal)
        check(from, to);
    checkComparison(subject, boundSubject, low, boundLow);
    checkComparison(subject, boundSubject, high, boundHigh);
}

void checkLike(const Expr& subject, const BoundExpr& boundSubject, const Expr& pattern,
               const BoundExpr& boundPattern) {
    const Side text = sideOf(subject, boundSubject);
    const Side with = sideOf(pattern, boundPattern);
    if (with.kind == Side::Kind::Literal && with.literal.kind != Literal::Kind::String &&
        with.literal.kind != Literal::Kind::Null)
        mismatch(with.position, "LIKE needs a quoted pattern, not " + describe(with));
    if (text.kind == Side::Kind::Column && domainOf(text.columnKind) != Domain::Text &&
        !isWholeNumber(text.columnKind))
        mismatch(text.position, "LIKE applies to text, not to " + describe(text));
    if (text.kind == Side::Kind::Literal && text.literal.kind != Literal::Kind::String &&
        text.literal.kind != Literal::Kind::Null)
        mismatch(text.position, "LIKE applies to text, not to " + describe(text));
}

} // namespace kelvara::driver::sql::binding
