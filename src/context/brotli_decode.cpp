/*
 * Decodes one complete Brotli stream into a growing byte vector, using a single decoder instance
 * that the unique_ptr destroys on every return path. All input is handed to the decoder at once,
 * and the output buffer doubles whenever the decoder fills it.
 */
#include "context/brotli_decode.h"

#include <brotli/decode.h>

#include <memory>

namespace context {

namespace {

struct DecoderDelete {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_brotli_stream(std::string_view stored) {
    std::unique_ptr<BrotliDecoderState, DecoderDelete> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(stored.size());
    std::size_t used = 0;
    auto next_in = reinterpret_cast<const std::uint8_t*>(stored.data());
    std::size_t avail_in = stored.size();
    for (;;) {
        // A full buffer doubles, with a floor of 64 bytes, so an empty stored stream with capacity
        // 0 still gets room.
        if (used == out.capacity())
            out.reserve(std::max<std::size_t>(64, out.capacity() * 2));
        // The whole capacity is exposed so the decoder can write into all the spare space past
        // `used`.
        out.resize(out.capacity());
        std::uint8_t* next_out = out.data() + used;
        std::size_t avail_out = out.size() - used;
        BrotliDecoderResult result = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in,
                                                                   &avail_out, &next_out, nullptr);
        // What the decoder left in avail_out tells how far it wrote.
        used = out.size() - avail_out;
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            // Bytes left after the stream's end make the whole asset invalid.
            if (avail_in != 0)
                return std::nullopt;
            out.resize(used);
            return out;
        }
        // Since all input was given up front, NEEDS_MORE_INPUT means a truncated stream and fails
        // like an error.
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
            return std::nullopt;
    }
}

}  // namespace context
