// Cards as written on the command line: any text either reads as at most a pack of cards or is
// refused with a reason, and cards read are written back as text that reads as the same cards.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rules/CardText.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tuk::CardVector cards;
    std::string error;
    const bool ok = tuk::CardText::ParseCards(text, cards, error);
    Check(cards.size() <= tuk::CARD_VECTOR_CAPACITY, "more cards than a pack");
    Check(ok == error.empty(), "a refusal without a reason, or a reason without a refusal");
    for (const bool ascii : {false, true}) {
        const std::string written = tuk::CardText::FormatCards(cards, ascii);
        tuk::CardVector again;
        std::string why;
        Check(tuk::CardText::ParseCards(written, again, why), "cards written do not read back");
        Check(again == cards, "cards written read back as other cards");
    }
    return 0;
}
