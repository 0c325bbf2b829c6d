/*
 * Lexes the whole statement into tokens when the cursor is built, always ending with the lexer's
 * End token, and lets both parsers walk them one at a time. Reads past the end keep returning that
 * End token, so a parser can peek ahead without checking bounds. The accept and expect calls build
 * on the case-blind word test and the exact symbol test, and every failure leaves through one of
 * three throwing calls. NestingGuard keeps a depth counter the parser owns in step with its
 * recursion.
 */
#pragma once

// What both parsers share: the statement's tokens with a cursor over them,
// the errors they raise, and the operator and statement words they know.

#include "driver/core/error.hpp"
#include "driver/core/memory_account.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/sql/parse/expr.hpp"
#include "driver/sql/parse/lexer.hpp"
#include "driver/sql/parse/words.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::driver::sql {

class TokenCursor {
public:
    explicit TokenCursor(std::string_view sql) : sql_(sql) {
        Lexer lexer(sql);
        do {
            // Counted against the statement's memory while the tokens live,
            // the array before it grows.
            if (tokens_.size() == tokens_.capacity()) {
                // Grows by at least 64 slots, or doubles: a capacity of 64 becomes 128. The new
                // slots are counted before the reserve allocates them.
                const std::size_t more = std::max<std::size_t>(64, tokens_.capacity());
                held_.require(held_.held() + more * sizeof(Token), "Reading the statement's text");
                tokens_.reserve(tokens_.capacity() + more);
            }
            tokens_.push_back(lexer.next());
            // Text whose capacity is 15 or less adds nothing to the count; longer text is counted
            // by its capacity.
            if (tokens_.back().text.capacity() > 15)
                held_.require(held_.held() + tokens_.back().text.capacity(),
                              "Reading the statement's text");
        } while (tokens_.back().kind != Token::Kind::End);
    }

    const Token& peek(std::size_t ahead = 0) const {
        // Clamped to the last token, End, so peek(5) two tokens before the end still returns End.
        return tokens_[std::min(index_ + ahead, tokens_.size() - 1)];
    }
    // Returns the token it stood on and stays on End once there. The reference stays valid because
    // the tokens never change after construction.
    const Token& take() {
        const Token& token = peek();
        if (index_ + 1 < tokens_.size())
            ++index_;
        return token;
    }
    bool isWord(std::string_view word, std::size_t ahead = 0) const {
        return peek(ahead).kind == Token::Kind::Word && sameWord(peek(ahead).text, word);
    }
    bool isSymbol(std::string_view symbol, std::size_t ahead = 0) const {
        return peek(ahead).kind == Token::Kind::Symbol && peek(ahead).text == symbol;
    }
    bool acceptWord(std::string_view word) {
        if (!isWord(word))
            return false;
        take();
        return true;
    }
    bool acceptSymbol(std::string_view symbol) {
        if (!isSymbol(symbol))
            return false;
        take();
        return true;
    }
    // On a mismatch the error points at the current token, e.g. "expected FROM".
    void expectWord(std::string_view word) {
        if (!acceptWord(word))
            fail(peek(), "expected " + std::string(word));
    }
    void expectSymbol(std::string_view symbol) {
        if (!acceptSymbol(symbol))
            fail(peek(), "expected '" + std::string(symbol) + "'");
    }
    // The token's offset is what the error's position is taken from.
    [[noreturn]] void fail(const Token& token, std::string_view detail) const {
        throwSyntaxError(sql_, token.offset, detail);
    }
    // Valid SQL that the driver does not run: the same state as a syntax
    // error, but a message that does not blame the statement.
    [[noreturn]] void unsupported(const Token& token, const std::string& what) const {
        throw DriverError(sqlstate::kSyntaxError, what + " not supported by this driver (" +
                                                      describeLocation(sql_, token.offset) + ")");
    }
    // Static: the message names the statement kind, not a location.
    [[noreturn]] static void readOnly(const std::string& what) {
        throw DriverError(sqlstate::kGeneralError,
                          "The driver is read-only: " + what + " cannot be run");
    }

private:
    // A view: the caller's text must outlive the cursor and any error it raises.
    std::string_view sql_;
    // Holds the bytes counted for the tokens and their long texts.
    MemoryHold held_;
    std::vector<Token> tokens_;
    std::size_t index_ = 0;
};

// Parentheses, NOTs and subqueries nest; a limit keeps the recursion of
// parsing and evaluating within a thread's stack.
class NestingGuard {
public:
    // Counts one level on entry and gives it back on destruction, so with a limit of 2 the third
    // guard alive at once fails.
    NestingGuard(const TokenCursor& tokens, int& depth, int limit, const Token& token)
        : depth_(depth) {
        if (++depth_ > limit)
            tokens.fail(token, "the statement is nested too deeply");
    }
    ~NestingGuard() { --depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    int& depth_;
};

// Matched in any case, against the statement's leading word.
inline bool isWriteStatement(std::string_view word) noexcept {
    return isOneOf(word, {"INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER", "TRUNCATE",
                          "MERGE", "GRANT", "REVOKE", "REPLACE", "UPSERT", "RENAME"});
}

// Only symbol tokens qualify; "<>" and "!=" both give NotEqual, and any other symbol gives none.
inline std::optional<CompareOp> compareOperator(const Token& token) noexcept {
    if (token.kind != Token::Kind::Symbol)
        return std::nullopt;
    static constexpr std::array<std::pair<std::string_view, CompareOp>, 7> kOperators{{
        {"=", CompareOp::Equal},
        {"<>", CompareOp::NotEqual},
        {"!=", CompareOp::NotEqual},
        {"<", CompareOp::Less},
        {"<=", CompareOp::LessEqual},
        {">", CompareOp::Greater},
        {">=", CompareOp::GreaterEqual},
    }};
    for (const auto& [text, op] : kOperators) {
        if (token.text == text)
            return op;
    }
    return std::nullopt;
}

} // namespace kelvara::driver::sql
