#include "driver/saved_queries/pivot_headings.hpp"

#include <cctype>

namespace kelvara::driver::detail {
namespace {

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string trimmed(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isSpace(text[first])) {
        ++first;
    }
    while (last > first && isSpace(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

// Walks the text as SQL: `visit(pos, depth)` sees each character outside
// quotes, #dates# and brackets, with the depth of parentheses around it.
template <typename Visit> void walkTopLevel(const std::string& text, Visit&& visit) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'' || c == '#' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const std::size_t end = text.find(close, i + 1);
            if (end == std::string::npos) {
                return;
            }
            i = end;
            continue;
        }
        depth += c == '(' ? 1 : 0;
        visit(i, depth);
        depth -= c == ')' ? 1 : 0;
    }
}

// The listed value as a heading: a quoted string loses its quotes (a
// doubled quote inside stands for one), anything else stays as written.
std::string headingText(const std::string& item) {
    const std::string value = trimmed(item);
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') ||
        value.back() != value.front()) {
        return value;
    }
    std::string out;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        out += value[i];
        if (value[i] == value.front() && value[i + 1] == value.front()) {
            ++i;
        }
    }
    return out;
}

std::vector<std::string> listItems(const std::string& list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    walkTopLevel(list, [&](std::size_t pos, int depth) {
        if (list[pos] == ',' && depth == 0) {
            items.push_back(headingText(list.substr(start, pos - start)));
            start = pos + 1;
        }
    });
    items.push_back(headingText(list.substr(start)));
    return items;
}

} // namespace

std::optional<PivotHeadings> splitPivotHeadings(const std::string& pivot) {
    const std::string text = trimmed(pivot);
    std::size_t inAt = std::string::npos;
    walkTopLevel(text, [&](std::size_t pos, int depth) {
        const bool word = depth == 0 && pos > 0 && pos + 2 < text.size() && isSpace(text[pos - 1]) &&
                          (text[pos] == 'I' || text[pos] == 'i') &&
                          (text[pos + 1] == 'N' || text[pos + 1] == 'n') &&
                          (isSpace(text[pos + 2]) || text[pos + 2] == '(');
        if (word) {
            inAt = pos;
        }
    });
    if (inAt == std::string::npos || text.back() != ')') {
        return std::nullopt;
    }
    const std::size_t open = text.find('(', inAt);
    if (open == std::string::npos || trimmed(text.substr(inAt + 2, open - inAt - 2)) != "") {
        return std::nullopt;
    }
    const std::string list = text.substr(open + 1, text.size() - open - 2);
    bool closesEarly = false;
    walkTopLevel(list, [&](std::size_t pos, int depth) {
        closesEarly = closesEarly || (list[pos] == ')' && depth == 0);
    });
    if (closesEarly) {
        return std::nullopt; // "x In (1) + f(2)": the list is not at the end
    }
    PivotHeadings out;
    out.expression = trimmed(text.substr(0, inAt));
    out.headings = listItems(list);
    return out;
}

} // namespace kelvara::driver::detail
