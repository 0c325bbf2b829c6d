// Text as Access stores it, converted to UTF-8; and text as the driver
// compares it: names, values, LIKE and catalog patterns.
#include "driver/core/like_pattern.hpp"
#include "driver/core/text.hpp"
#include "driver/core/text_codec.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace kelvara::driver {
namespace {

std::string jetText(const std::vector<unsigned char>& bytes) {
    std::string out;
    detail::appendJetText(bytes.data(), bytes.size(), out);
    return out;
}

TEST(JetText, DecodesUtf16IncludingSurrogatePairs) {
    EXPECT_EQ(jetText({'A', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE}), "A\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(JetText, ReplacesLoneSurrogates) {
    EXPECT_EQ(jetText({0x3D, 0xD8, 'x', 0}), "\xEF\xBF\xBDx");
    EXPECT_EQ(jetText({0x00, 0xDE}), "\xEF\xBF\xBD");
}

TEST(JetText, DecodesCompressedRuns) {
    // "ab", then 日 (U+65E5) uncompressed, then "é!" compressed again.
    EXPECT_EQ(jetText({0xFF, 0xFE, 'a', 'b', 0x00, 0xE5, 0x65, 0x00, 0xE9, '!'}),
              "ab\xE6\x97\xA5\xC3\xA9!");
    EXPECT_EQ(jetText({0xFF, 0xFE}), "");
}

TEST(CodePageText, SingleByteCodePages) {
    const unsigned char bytes[] = {'U', 'm', 's', 0xE4, 't', 'z', 'e', 0x80};
    std::string out;
    detail::CodePageDecoder(1252).append(bytes, sizeof bytes, out);
    EXPECT_EQ(out, "Ums\xC3\xA4tze\xE2\x82\xAC");

    const unsigned char cyrillic[] = {0xC0};
    out.clear();
    detail::CodePageDecoder(1251).append(cyrillic, sizeof cyrillic, out);
    EXPECT_EQ(out, "\xD0\x90");
}

TEST(CodePageText, MultiByteCodePage) {
    const unsigned char hiragana[] = {0x82, 0xA0, 'x'};
    std::string out;
    detail::CodePageDecoder(932).append(hiragana, sizeof hiragana, out);
    EXPECT_EQ(out, "\xE3\x81\x82x");
}

TEST(Names, CompareWithoutRegardToCase) {
    EXPECT_TRUE(equalText("\xC3\x9Cn\xC3\xAF"
                          "code T\xC3\xA4"
                          "ble",
                          "\xC3\xBCN\xC3\x8F"
                          "CODE t\xC3\x84"
                          "BLE"));
    EXPECT_TRUE(equalText("Order Lines", "ORDER LINES"));
    EXPECT_TRUE(equalText("Աշխարհ", "աշխարհ")); // scripts beyond the tables fold too
    EXPECT_FALSE(equalText("Order Lines", "Order  Lines"));
    EXPECT_FALSE(equalText("Orders", "Order"));
}

TEST(TextCompare, IgnoresCaseAcrossScripts) {
    EXPECT_EQ(compareText("Straße", "STRASSE"), 1); // ß has no single-letter capital: no match
    EXPECT_EQ(compareText("ÀÉÎÕÜ", "àéîõü"), 0);
    EXPECT_EQ(compareText("ŁÓDŹ", "łódź"), 0);
    EXPECT_EQ(compareText("ΑΘΗΝΑ", "αθηνα"), 0);
    EXPECT_EQ(compareText("МОСКВА Ё", "москва ё"), 0);
    EXPECT_EQ(compareText("a", "B"), -1);
    EXPECT_EQ(compareText("ab", "A"), 1);
    EXPECT_EQ(compareText("😀", "😀"), 0);
    EXPECT_EQ(compareText("\xFF", "\xFE"), 1); // damaged bytes compare, never crash
    EXPECT_EQ(countCodePoints("Ünï😀"), 4U);
}

TEST(TextCompare, AccentedLettersSortWithTheirBaseLetter) {
    EXPECT_EQ(compareText("Émile", "emile"), 1);
    EXPECT_EQ(compareText("Émile", "F"), -1);
    EXPECT_EQ(compareText("Émile", "Emilf"), -1);
    EXPECT_EQ(compareText("Zoë", "ZOE"), 1);
    EXPECT_EQ(compareText("Zoë", "zoef"), -1);
    EXPECT_EQ(compareText("Łódź", "lodz"), 1);
    EXPECT_EQ(compareText("Łódź", "lodzz"), -1);
    EXPECT_EQ(compareText("æ", "b"), 1); // a letter of its own
}

struct PatternCase {
    const char* pattern;
    const char* text;
    bool matches;
};

template <std::size_t N> void expectMatches(const PatternCase (&cases)[N], PatternSyntax syntax) {
    for (const PatternCase& c : cases)
        EXPECT_EQ(LikePattern(c.pattern, syntax).matches(c.text), c.matches)
            << c.pattern << " ~ " << c.text;
}

TEST(LikePattern, MatchesAsAccessDoes) {
    const PatternCase cases[] = {
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"a**b", "ab", true},
        {"*a*a*b", "aaaaaaaaaab", true},
        {"*a*a*b", "aaaaaaaaaa", false},
        {"?", "ü", true}, // one character, not one byte
        {"??", "ü", false},
        {"_x%", "üx", true},
        {"#", "7", true},
        {"#", "x", false},
        {"[a-c]x", "Bx", true},
        {"[a-]", "-", true}, // a "-" at the end is itself
        {"[!a-c]", "d", true},
        {"[!a-c]", "C", false},
        {"[!]", "!", true}, // "!" alone is itself
        {"[z-a]", "m", false},
        {"a[]b", "ab", true},
        {"[é-ë]", "Ê", true},
        {"[*]*", "*x", true},
        {"[?]", "x", false},
        {"[#]", "#", true},
        {"Ω*", "ωmega", true},
        {"*😀", "smile 😀", true},
    };
    expectMatches(cases, PatternSyntax::AccessLike);
}

TEST(CatalogSearchPattern, MatchesAsCatalogFunctionsDo) {
    const PatternCase cases[] = {
        {"%", "Order Lines", true},
        {"order%", "Order Lines", true},
        {"ünï%", "Ünïcode Täble", true},
        {"_rder Lines", "Order Lines", true},
        {"Order_Lines", "Order Lines", true},
        {"Order\\_Lines", "Order Lines", false}, // an escaped "_" is itself
        {"Order\\_Lines", "Order_Lines", true},
        {"100\\%", "100%", true},
        {"100\\%", "1000", false},
        {"C:\\", "C:\\", true}, // "\\" at the end is itself
        {"*", "Orders", false}, // Access's wildcards are plain characters here
        {"[O]rders", "[O]rders", true},
        {"#", "7", false},
    };
    expectMatches(cases, PatternSyntax::CatalogSearch);
}

TEST(TextKeys, FoldedTextsAreEqualExactlyWhenTheTextsAre) {
    const char* texts[] = {"Order Lines", "ORDER LINES", "Ünïcode", "üNÏCODE", "Unicode", "ΑΘ",
                           "αθ",          "Ա",           "ա",       "\xFF",    "\xFE",    ""};
    for (const char* a : texts)
        for (const char* b : texts)
            EXPECT_EQ(foldText(a) == foldText(b), equalText(a, b)) << a << " / " << b;
}

} // namespace
} // namespace kelvara::driver
