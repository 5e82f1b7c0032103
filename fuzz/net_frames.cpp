// Arbitrary bytes as a TCP stream into the frame reader, fed in chunks whose sizes come from the
// input's first byte. Every message it yields encodes to a frame no longer than the one it came
// from (texts are cleaned on the way out; nothing grows but an older client's hello, which gains
// its empty secret's count) that decodes to a message encoding to the same bytes again; a reader
// that failed yields nothing more. Whatever arrives, the reader never reads out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "net/Frames.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t chunk = 1 + data[0] % 64;
    ++data;
    --size;
    net::FrameReader reader;
    bool failed = false;
    for (size_t at = 0; at < size; at += chunk) {
        reader.Feed({data + at, std::min(chunk, size - at)});
        while (auto next = reader.Next()) {
            Check(!failed, "a frame after a failure");
            if (std::holds_alternative<net::DecodeError>(*next)) {
                Check(!std::get<net::DecodeError>(*next).reason.empty(), "an error without a reason");
                Check(reader.Failed(), "an error that did not stop the reader");
                failed = true;
                continue;
            }
            const net::Message& m = std::get<net::Message>(*next);
            const auto bytes = net::Encode(m);
            // An older client's hello ends at its token: it is written back with the count byte
            // of its empty secret.
            const size_t grown = std::holds_alternative<net::Hello>(m) ? 1 : 0;
            Check(bytes.size() <= size + grown, "a frame longer than the input");
            auto again =
                net::DecodePayload({bytes.data() + net::kLengthBytes, bytes.size() - net::kLengthBytes});
            Check(std::holds_alternative<net::Message>(again), "an encoded frame the decoder refuses");
            Check(net::Encode(std::get<net::Message>(again)) == bytes, "a frame that does not encode back");
        }
    }
    return 0;
}
