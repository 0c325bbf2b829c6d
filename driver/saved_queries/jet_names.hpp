#pragma once

#include <string>
#include <string_view>

namespace kelvara::driver::detail {

// Names written into rebuilt SQL the way Access writes them in SQL view:
// in square brackets only when they need them (spaces, punctuation, a
// leading digit, a reserved word), so that the text also parses again.
std::string quotedName(std::string_view name);

// A column reference such as "Table1.col1" or "[Table 2].[col 1]": each
// part between dots quoted as it needs; text with brackets is kept as is.
std::string quotedReference(std::string_view reference);

// A parameter name as the PARAMETERS declaration writes it: every part
// between "!" in brackets ("[Forms]![Sales]![Start]"); a name the user
// already bracketed is kept as is.
std::string quotedParameter(std::string_view name);

// True for the words of Jet SQL that a bare name may not be.
bool isReservedWord(std::string_view word);

} // namespace kelvara::driver::detail
