#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The hashes and block ciphers that encrypted databases use, from OpenSSL's
// libcrypto, and the key material they work on, which is wiped when freed.
namespace kelvara::driver::detail {

// Frees memory only after overwriting it, so that keys and passwords do not
// linger in the heap once a connection closes.
template <typename T> struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <typename U> WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept;
    template <typename U> bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

void wipeMemory(void* data, std::size_t size) noexcept;

// Overwrites all of a string's buffer, then empties it: for the copies of a
// password that ordinary strings carry on their way to the key derivation.
inline void wipeString(std::string& text) noexcept {
    wipeMemory(text.data(), text.capacity());
    text.clear();
}

template <typename T> void WipingAllocator<T>::deallocate(T* p, std::size_t n) noexcept {
    wipeMemory(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
}

using SecretBytes = std::vector<unsigned char, WipingAllocator<unsigned char>>;
using Bytes = std::span<const unsigned char>;

inline Bytes bytesOf(const SecretBytes& bytes) {
    return {bytes.data(), bytes.size()};
}

// `bytes` cut to `length`, or padded to it with `pad`.
SecretBytes fitToLength(SecretBytes bytes, std::size_t length, unsigned char pad);

// A little-endian 32-bit number as four bytes.
SecretBytes le32Bytes(std::uint32_t value);

// A password (UTF-8) as the UTF-16LE bytes the key derivations hash, at most
// `maxUnits` UTF-16 code units; `upper` upper-cases it first.
SecretBytes passwordUtf16(std::string_view utf8, std::size_t maxUnits, bool upper);

// One hash function, fetched once.
class Hash {
public:
    // MD5, SHA1, SHA256, SHA384 or SHA512; throws std::invalid_argument for
    // any other name.
    explicit Hash(const char* name);
    ~Hash();
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    std::size_t size() const { return size_; }
    // The hash of the parts, one after the other.
    SecretBytes digest(std::initializer_list<Bytes> parts) const;
    // H(0, H(1, ... ) ...): `rounds` times the hash of the round's number
    // (little-endian) followed by the previous hash, starting from `start`.
    SecretBytes iterate(SecretBytes start, std::uint32_t rounds) const;

private:
    struct Method;
    std::unique_ptr<Method> method_;
    std::size_t size_ = 0;
};

enum class Chaining : std::uint8_t { Ecb, Cbc, Cfb8 };

// AES with a key of 16, 24 or 32 bytes, decrypting whole blocks without
// padding.
class AesDecryptor {
public:
    AesDecryptor(std::size_t keyBytes, Chaining chaining);
    ~AesDecryptor();
    AesDecryptor(const AesDecryptor&) = delete;
    AesDecryptor& operator=(const AesDecryptor&) = delete;

    std::size_t keyBytes() const { return keyBytes_; }
    // Decrypts `size` bytes in place; `iv` is ignored for ECB. Returns false
    // when the library refuses (a size not a multiple of the block size).
    bool decrypt(Bytes key, Bytes iv, unsigned char* data, std::size_t size) const;

private:
    struct Method;
    std::unique_ptr<Method> method_;
    std::size_t keyBytes_;
};

inline constexpr std::size_t kAesBlockBytes = 16;

// The bytes of base64 text; empty when it is not base64.
std::optional<SecretBytes> decodeBase64(std::string_view text);

} // namespace kelvara::driver::detail
