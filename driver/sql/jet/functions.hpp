#pragma once

// The functions Access users put in queries (Year, Left, Nz, Format...),
// their ODBC scalar-escape names, and the aggregates.

#include "driver/core/value.hpp"
#include "driver/sql/jet/expr_type.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvara::driver::sql {

// How a call is evaluated. The conditional forms evaluate only the
// arguments they need, so IIf(x = 0, 0, 1 / x) never divides by zero.
enum class FunctionForm : std::uint8_t { Plain, IIf, Switch, Choose, Nz };

struct Function {
    std::string_view name;
    int minArgs = 0;
    int maxArgs = 0; // -1: any number
    FunctionForm form = FunctionForm::Plain;
    ExprType (*type)(const std::vector<ExprType>& args) = nullptr;
    Value (*call)(const std::vector<Value>& args) = nullptr; // Plain
    // Whether Null arguments reach the function; otherwise any Null
    // argument gives Null without calling it.
    bool takesNull = false;
    // Whether the call gets, after its arguments, each argument's declared
    // kind as a whole number (VarType tells an Integer from a Long by it).
    bool wantsKinds = false;
};

// Finds a function by its Access name or its ODBC escape name, without
// regard to case. A trailing $ (Left$, Str$) names the form that returns
// text and refuses Null where Access has one, and the function itself
// otherwise. The functions live in families (functions.cpp, and
// functions_text.cpp, functions_date.cpp, functions_financial.cpp beside it).
const Function* findFunction(std::string_view name);

enum class AggregateKind : std::uint8_t {
    CountRows, // Count(*)
    Count,
    Sum,
    Avg,
    Min,
    Max,
    First,
    Last,
    StDev,
    StDevP,
    Var,
    VarP,
};

std::optional<AggregateKind> findAggregate(std::string_view name);

// The type of an aggregate's result: Count is a Long, Avg and the
// statistics a Double, Sum of whole numbers a Long... (see functions.cpp).
ExprType aggregateType(AggregateKind kind, const ExprType& argument);

// The name Access gives an aggregate's column: "SumOfFreight".
std::string_view aggregateName(AggregateKind kind);

} // namespace kelvara::driver::sql
