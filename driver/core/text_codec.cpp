#include "driver/core/text_codec.hpp"

#include <cstring>

#include <cerrno>
#include <iconv.h>
#include <string_view>

namespace kelvara::driver::detail {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::string iconvName(std::uint16_t codePage) {
    return "CP" + std::to_string(codePage);
}

bool isMultibyteCodePage(std::uint16_t codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
           codePage == 1361;
}

} // namespace

// Writes one code point as UTF-8 at `p`; returns the end of what it wrote.
char* writeCodePoint(char32_t cp, char* p) {
    if (cp < 0x80) {
        *p++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *p++ = static_cast<char>(0xC0 | (cp >> 6));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *p++ = static_cast<char>(0xE0 | (cp >> 12));
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | (cp >> 18));
        *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return p;
}

void appendCodePoint(char32_t cp, std::string& out) {
    char buffer[4];
    out.append(buffer, writeCodePoint(cp, buffer));
}

namespace {

// Converts `size` bytes of UTF-16LE at `data` to UTF-8 at `p`, which must
// have room for three bytes per two input bytes.
char* writeUtf16le(const unsigned char* data, std::size_t size, char* p) {
    const std::size_t units = size / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t unit = static_cast<char32_t>(data[2 * i] | (data[2 * i + 1] << 8));
        if (unit < 0x80) {
            *p++ = static_cast<char>(unit);
        } else if (isHighSurrogate(unit) && i + 1 < units) {
            const char32_t next = static_cast<char32_t>(data[2 * i + 2] | (data[2 * i + 3] << 8));
            if (isLowSurrogate(next)) {
                p = writeCodePoint(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), p);
                ++i;
            } else {
                p = writeCodePoint(kReplacement, p);
            }
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            p = writeCodePoint(kReplacement, p);
        } else {
            p = writeCodePoint(unit, p);
        }
    }
    return p;
}

// One-byte characters of compressed text: U+0000..U+00FF.
char* writeLatin1(const unsigned char* data, std::size_t size, char* p) {
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char byte = data[i];
        if (byte < 0x80) {
            *p++ = static_cast<char>(byte);
        } else {
            *p++ = static_cast<char>(0xC0 | (byte >> 6));
            *p++ = static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return p;
}

// Whether every byte is one of U+0001..U+007F, so that compressed text
// holding them is its own UTF-8 with no run switches. Written as two
// reductions without an early exit so that the compiler tests many bytes at
// once.
bool isPlainAscii(const unsigned char* data, std::size_t size) {
    unsigned char bits = 0;
    unsigned char least = 0xFF;
    for (std::size_t i = 0; i < size; ++i) {
        bits |= data[i];
        least = data[i] < least ? data[i] : least;
    }
    return bits < 0x80 && least != 0;
}

// Compressed text of one-byte characters below 0x80 only: its own UTF-8.
bool isAsciiCompressed(const unsigned char* data, std::size_t size) {
    return size >= 2 && data[0] == 0xFF && data[1] == 0xFE && isPlainAscii(data + 2, size - 2);
}

// One UTF-16 code unit at `p` in the machine's order, as SQLWCHAR holds it.
char* putUnit(char32_t unit, char* p) {
    const auto value = static_cast<std::uint16_t>(unit);
    std::memcpy(p, &value, sizeof value);
    return p + sizeof value;
}

// UTF-16LE stored text as code units; a lone surrogate becomes U+FFFD, as
// in the UTF-8 form.
char* writeUtf16leUnits(const unsigned char* data, std::size_t size, char* p) {
    const std::size_t units = size / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t unit = static_cast<char32_t>(data[2 * i] | (data[2 * i + 1] << 8));
        if (isHighSurrogate(unit) && i + 1 < units) {
            const char32_t next = static_cast<char32_t>(data[2 * i + 2] | (data[2 * i + 3] << 8));
            if (isLowSurrogate(next)) {
                p = putUnit(next, putUnit(unit, p));
                ++i;
                continue;
            }
        }
        p = putUnit(isHighSurrogate(unit) || isLowSurrogate(unit) ? kReplacement : unit, p);
    }
    return p;
}

char* writeLatin1Units(const unsigned char* data, std::size_t size, char* p) {
    for (std::size_t i = 0; i < size; ++i)
        p = putUnit(data[i], p);
    return p;
}

// Jet 4 text through `oneByte` (runs of compressed one-byte characters) and
// `twoByte` (UTF-16LE) writers. Text starting with 0xFF 0xFE is compressed:
// each 0x00 byte switches between the two kinds of run. No character of
// either kind of run can contain one, which is why text holding such
// characters is never stored compressed.
template <class OneByte, class TwoByte>
char* writeJetRuns(const unsigned char* data, std::size_t size, char* out, OneByte oneByte,
                   TwoByte twoByte) {
    if (size < 2 || data[0] != 0xFF || data[1] != 0xFE)
        return twoByte(data, size, out);
    std::size_t pos = 2;
    bool compressed = true;
    while (pos < size) {
        std::size_t end = pos;
        while (end < size && data[end] != 0x00)
            ++end;
        out = compressed ? oneByte(data + pos, end - pos, out) : twoByte(data + pos, end - pos, out);
        compressed = !compressed;
        pos = end + 1;
    }
    return out;
}

// Jet 4 text as UTF-8: at most two bytes for each stored byte.
char* writeMixedJetText(const unsigned char* data, std::size_t size, char* out) {
    return writeJetRuns(data, size, out, writeLatin1, writeUtf16le);
}

// Jet 4 text as UTF-16 code units: at most two bytes for each stored byte.
char* writeJetTextUnits(const unsigned char* data, std::size_t size, char* out) {
    return writeJetRuns(data, size, out, writeLatin1Units, writeUtf16leUnits);
}

} // namespace

void appendUtf16le(const unsigned char* data, std::size_t size, std::string& out) {
    // Sized for the worst case first, so that the loop writes through a
    // plain pointer, then cut to what was written.
    const std::size_t start = out.size();
    out.resize(start + size / 2 * 3);
    char* end = writeUtf16le(data, size, out.data() + start);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

char* writeJetText(const unsigned char* data, std::size_t size, char* out) {
    if (isAsciiCompressed(data, size)) {
        std::memcpy(out, data + 2, size - 2);
        return out + (size - 2);
    }
    return writeMixedJetText(data, size, out);
}

namespace {

template <TextForm form> char* writeJetForm(const unsigned char* data, std::size_t size, char* out) {
    return form == TextForm::Utf16 ? writeJetTextUnits(data, size, out)
                                   : writeMixedJetText(data, size, out);
}

// A buffer cut to the column's size may still hold a text its bound does
// not fit: it is written aside first. Text stored in a row is a few hundred
// bytes. Apart, so that the usual way needs no room for it on the stack.
template <TextForm form>
[[gnu::noinline]] std::optional<std::size_t> writeJetTextAside(const unsigned char* data,
                                                               std::size_t size, char* out,
                                                               std::size_t room) {
    char aside[2048];
    if (jetTextBound(size) > sizeof aside)
        return std::nullopt;
    const auto length = static_cast<std::size_t>(writeJetForm<form>(data, size, aside) - aside);
    if (length > room)
        return std::nullopt;
    std::memcpy(out, aside, length);
    return length;
}

// writeJetTextWithin for one form.
template <TextForm form>
std::optional<std::size_t> writeJetTextAs(const unsigned char* data, std::size_t size, char* out,
                                          std::size_t room) {
    constexpr bool wide = form == TextForm::Utf16;
    if (isAsciiCompressed(data, size)) {
        const std::size_t length = (size - 2) * (wide ? 2 : 1);
        if (length > room)
            return std::nullopt;
        if constexpr (wide)
            writeLatin1Units(data + 2, size - 2, out);
        else
            std::memcpy(out, data + 2, size - 2);
        return length;
    }
    // Both forms take at most two bytes for each stored byte.
    if (jetTextBound(size) <= room)
        return static_cast<std::size_t>(writeJetForm<form>(data, size, out) - out);
    return writeJetTextAside<form>(data, size, out, room);
}

} // namespace

std::optional<std::size_t> writeJetTextWithin(const unsigned char* data, std::size_t size,
                                              TextForm form, char* out, std::size_t room) {
    return form == TextForm::Utf16 ? writeJetTextAs<TextForm::Utf16>(data, size, out, room)
                                   : writeJetTextAs<TextForm::Utf8>(data, size, out, room);
}

void appendJetText(const unsigned char* data, std::size_t size, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + jetTextBound(size));
    char* end = writeJetText(data, size, out.data() + start);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

struct CodePageDecoder::Multibyte {
    std::mutex mutex;
    iconv_t converter = reinterpret_cast<iconv_t>(-1);
};

CodePageDecoder::CodePageDecoder(std::uint16_t codePage) {
    if (isMultibyteCodePage(codePage)) {
        auto multibyte = std::make_unique<Multibyte>();
        multibyte->converter = iconv_open("UTF-8", iconvName(codePage).c_str());
        if (multibyte->converter != reinterpret_cast<iconv_t>(-1)) {
            multibyte_ = std::move(multibyte);
            return;
        }
        codePage = 1252;
    }
    iconv_t converter = iconv_open("UTF-8", iconvName(codePage).c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        converter = iconv_open("UTF-8", "CP1252");
    }
    for (unsigned byte = 0; byte < 256; ++byte) {
        // Bytes a code page leaves undefined map to the same code point, as
        // Windows maps them.
        std::string utf8;
        if (converter != reinterpret_cast<iconv_t>(-1) && byte >= 0x80) {
            char input = static_cast<char>(byte);
            char output[8];
            char* in = &input;
            char* outPtr = output;
            std::size_t inLeft = 1;
            std::size_t outLeft = sizeof output;
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
            if (iconv(converter, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) {
                utf8.assign(output, static_cast<std::size_t>(outPtr - output));
            }
        }
        if (utf8.empty()) {
            appendCodePoint(byte, utf8);
        }
        table_[byte] = std::move(utf8);
    }
    if (converter != reinterpret_cast<iconv_t>(-1)) {
        iconv_close(converter);
    }
}

CodePageDecoder::~CodePageDecoder() {
    if (multibyte_) {
        iconv_close(multibyte_->converter);
    }
}

void CodePageDecoder::append(const unsigned char* data, std::size_t size, std::string& out) const {
    if (!multibyte_) {
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] < 0x80) {
                out.push_back(static_cast<char>(data[i]));
            } else {
                out += table_[data[i]];
            }
        }
        return;
    }
    std::lock_guard<std::mutex> lock(multibyte_->mutex);
    iconv(multibyte_->converter, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(data));
    std::size_t inLeft = size;
    char buffer[1024];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(multibyte_->converter, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // An invalid or cut sequence: show one replacement and go on.
            appendCodePoint(kReplacement, out);
            ++in;
            --inLeft;
        }
    }
}

} // namespace kelvara::driver::detail
