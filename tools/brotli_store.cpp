#include "brotli_store.h"

#include <brotli/encode.h>

namespace packer {

namespace {

// Brotli writes its bit fields starting at the least significant bit of each byte.
class BitWriter {
  public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void put(std::uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            if (used_ == 0)
                out_.push_back(0);
            out_.back() |= static_cast<std::uint8_t>(((value >> i) & 1u) << used_);
            used_ = (used_ + 1) % 8;
        }
    }
    // Pads the current byte with zero bits.
    void align() { used_ = 0; }

  private:
    std::vector<std::uint8_t>& out_;
    int used_ = 0;
};

constexpr std::size_t MAX_META_BLOCK = std::size_t{1} << 24;

}  // namespace

std::vector<std::uint8_t> uncompressed_stream(std::span<const std::uint8_t> file, int window_bits) {
    std::vector<std::uint8_t> out;
    out.reserve(file.size() + 5 + 4 * (file.size() / MAX_META_BLOCK));
    BitWriter bits(out);
    // WBITS: a 1 bit, then 3 bits holding window_bits - 17 (windows 18 to 24).
    bits.put(1, 1);
    bits.put(static_cast<std::uint32_t>(window_bits - 17), 3);
    for (std::size_t start = 0; start < file.size(); start += MAX_META_BLOCK) {
        std::size_t length = std::min(MAX_META_BLOCK, file.size() - start);
        auto mlen_minus_one = static_cast<std::uint32_t>(length - 1);
        // The fewest nibbles that hold MLEN - 1: a longer form with a zero top nibble is invalid.
        int nibbles = mlen_minus_one < (1u << 16) ? 4 : mlen_minus_one < (1u << 20) ? 5 : 6;
        bits.put(0, 1);                                        // ISLAST
        bits.put(static_cast<std::uint32_t>(nibbles - 4), 2);  // MNIBBLES
        bits.put(mlen_minus_one, nibbles * 4);
        bits.put(1, 1);  // ISUNCOMPRESSED
        bits.align();
        out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(start),
                   file.begin() + static_cast<std::ptrdiff_t>(start + length));
    }
    bits.put(1, 1);  // ISLAST
    bits.put(1, 1);  // ISLASTEMPTY
    bits.align();
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> store_stream(
    std::span<const std::uint8_t> file) {
    std::size_t size = BrotliEncoderMaxCompressedSize(file.size());
    if (size == 0)
        return std::unexpected("file too large for Brotli");
    std::vector<std::uint8_t> out(size);
    if (!BrotliEncoderCompress(STORE_QUALITY, STORE_WINDOW_BITS, BROTLI_MODE_GENERIC, file.size(),
                               file.data(), &size, out.data())) {
        return std::unexpected("Brotli compression failed");
    }
    out.resize(size);
    // An empty file has no uncompressed form (a meta-block holds at least one byte).
    if (!file.empty() && out.size() >= file.size())
        return uncompressed_stream(file);
    return out;
}

}  // namespace packer
