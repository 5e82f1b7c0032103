/*
 * Answers questions about the card rules, one JSON request per input line and one JSON answer per
 * output line. RunRulesBatch reads the lines and passes each to AnswerRulesRequest, which checks
 * the request's shape and lets Answer choose the GameLogic call by "op". The field readers throw
 * BadRequest for a missing or ill-typed field, and that becomes an "error" answer, so the batch
 * goes on to the next line. Requests are independent of each other except for "search", which
 * steps a cursor shared by the whole process, so the order of those lines matters.
 */
#include "app/RulesBatch.h"

#include <cstdint>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "engine/JsonDepth.h"
#include "engine/LineReader.h"
#include "rules/GameLogic.h"

namespace app {

namespace {

// Answers keep their keys in the order written; requests are read into sorted maps, so a request
// of many keys reads in n log n (engine/JsonDepth.h).
using Json = nlohmann::ordered_json;
using Request = nlohmann::json;
using tuk::CardByte;
using tuk::CardVector;
using tuk::GameLogic;

// A request that cannot be answered; its text becomes the "error" of the answer.
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The reference points into req and is good only while req lives. A key present with null counts
// as found, so it fails later on its type.
const Request& Field(const Request& req, const char* key) {
    auto it = req.find(key);
    if (it == req.end()) throw BadRequest(std::string("missing field: ") + key);
    return *it;
}

// The unsigned case comes first because is_number_integer() also holds for unsigned values, and
// reading those as signed would wrap: 9223372036854775808 becomes INT64_MAX here, not a negative
// number. A float such as 3.0 gives nullopt.
std::optional<std::int64_t> Integer(const Request& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::nullopt;
}

std::int64_t IntegerField(const Request& req, const char* key) {
    const auto v = Integer(Field(req, key));
    if (!v) throw BadRequest(std::string("field ") + key + " is not an integer");
    return *v;
}

CardByte CardOf(const Request& v, const char* key) {
    const auto n = Integer(v);
    if (!n) throw BadRequest(std::string("field ") + key + " holds a card that is not an integer");
    // Reported as given: the integer read is clamped to the signed range.
    if (*n < 0 || *n > 255)
        throw BadRequest(std::string("card out of range 0..255 in ") + key + ": " + v.dump());
    // The range check has to precede this cast: 256 would otherwise turn silently into card 0.
    return static_cast<CardByte>(*n);
}

CardVector CardsField(const Request& req, const char* key) {
    const Request& v = Field(req, key);
    if (!v.is_array()) throw BadRequest(std::string("field ") + key + " is not a list of cards");
    // Checked before the loop, so push_back never goes beyond the vector's capacity. An empty list
    // passes, and duplicates are not looked for.
    if (v.size() > CardVector::capacity()) throw BadRequest(std::string("more cards than a pack in ") + key);
    CardVector cards;
    for (const Request& c : v) cards.push_back(CardOf(c, key));
    return cards;
}

CardByte CardField(const Request& req, const char* key) {
    return CardOf(Field(req, key), key);
}

Json ToJson(const CardVector& cards) {
    // Starting from array() makes an empty hand come out as [] instead of null.
    Json list = Json::array();
    for (CardByte c : cards) list.push_back(c);
    return list;
}

template <typename Groups>
Json GroupsToJson(const Groups& groups) {
    Json list = Json::array();
    for (const CardVector& g : groups) list.push_back(ToJson(g));
    return list;
}

// The batch's own search module, whose cursor lives as long as the batch: a search with "reset"
// false gives the next answer of the list, as a hint asked again would.
GameLogic& BatchLogic() {
    static GameLogic logic;
    return logic;
}

void Answer(const Request& req, Json& out) {
    const Request& opField = Field(req, "op");
    if (!opField.is_string()) throw BadRequest("field op is not a text");
    const std::string op = opField.get<std::string>();

    if (op == "type") {
        out["type"] = GameLogic::GetCardsType(CardsField(req, "cards"));
    } else if (op == "compare") {
        // Both lists are read into locals because the evaluation order of call arguments is
        // unspecified; this way a request lacking both fields is always told about "left".
        const CardVector left = CardsField(req, "left");
        const CardVector right = CardsField(req, "right");
        out["beats"] = GameLogic::CompareCards(left, right);
    } else if (op == "sort") {
        CardVector cards = CardsField(req, "cards");
        const std::int64_t sortType = IntegerField(req, "sortType");
        bool asc = false;
        // Optional, descending to false when absent; a null or a number is still an error.
        if (auto it = req.find("asc"); it != req.end()) {
            if (!it->is_boolean()) throw BadRequest("field asc is not true or false");
            asc = it->get<bool>();
        }
        // Any integer other than SORT_TYPE_LINK sorts as SORT_TYPE_LOGIC; an unknown code is not
        // refused.
        GameLogic::SortCards(
            cards,
            sortType == GameLogic::SORT_TYPE_LINK ? GameLogic::SORT_TYPE_LINK : GameLogic::SORT_TYPE_LOGIC,
            asc);
        out["cards"] = ToJson(cards);
    } else if (op == "logic") {
        out["value"] = GameLogic::GetCardLogicValue(CardField(req, "card"));
    } else if (op == "sortValue") {
        const CardByte card = CardField(req, "card");
        const std::int64_t sortType = IntegerField(req, "sortType");
        out["value"] = GameLogic::GetCardSortValue(card, sortType == GameLogic::SORT_TYPE_LINK
                                                             ? GameLogic::SORT_TYPE_LINK
                                                             : GameLogic::SORT_TYPE_LOGIC);
    } else if (op == "split") {
        tuk::SplitResult split;
        GameLogic::SplitCards(CardsField(req, "cards"), split);
        // Singles go out as one flat list of cards, the other three as lists of groups.
        out["singles"] = ToJson(split.Singles);
        out["pairs"] = GroupsToJson(split.Pairs);
        out["triplets"] = GroupsToJson(split.Triplets);
        out["quads"] = GroupsToJson(split.Quads);
    } else if (op == "candidates") {
        const CardVector prev = CardsField(req, "prev");
        const CardVector hand = CardsField(req, "hand");
        tuk::CandidateList list;
        GameLogic::SearchCandidates(prev, hand, list);
        out["candidates"] = GroupsToJson(list);
    } else if (op == "search") {
        const CardVector prev = CardsField(req, "prev");
        const CardVector hand = CardsField(req, "hand");
        // A search starts afresh unless told otherwise. With "reset" false the request must still
        // carry "prev" and "hand".
        bool reset = true;
        if (auto it = req.find("reset"); it != req.end()) {
            if (!it->is_boolean()) throw BadRequest("field reset is not true or false");
            reset = it->get<bool>();
        }
        CardVector result;
        out["found"] = BatchLogic().SearchOutCards(prev, hand, result, reset);
        out["cards"] = ToJson(result);
    } else if (op == "weight") {
        const CardVector cards = CardsField(req, "cards");
        const CardVector hand = CardsField(req, "hand");
        const std::int64_t type = IntegerField(req, "cardType");
        // A code outside the type byte is no type the weighting knows: it weighs 0.
        out["weight"] =
            type < 0 || type > 255 ? 0 : GameLogic::GetCardsWeightValue(cards, hand, static_cast<int>(type));
    } else if (op == "remove") {
        CardVector cards = CardsField(req, "cards");
        GameLogic::RemoveCards(cards, CardsField(req, "remove"));
        out["cards"] = ToJson(cards);
    } else {
        throw BadRequest("unknown op: " + op);
    }
}

// Texts that came in as JSON are valid UTF-8; replace rather than throw all the same.
std::string Dump(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string AnswerRulesRequest(const std::string& line) {
    Json out = Json::object();
    bool tooDeep = false;
    const Request req = engine::parseJsonWithinDepth<Request>(line, tooDeep);
    if (req.is_discarded()) {
        out["error"] = "not JSON";
        return Dump(out);
    }
    if (tooDeep) {
        out["error"] = "nested deeper than " + std::to_string(engine::kMaxJsonDepth);
        return Dump(out);
    }
    if (!req.is_object()) {
        out["error"] = "request is not a JSON object";
        return Dump(out);
    }
    // Copied before Answer runs, so it stands first in the answer and is at hand when a BadRequest
    // is caught. It may be any JSON value; the errors returned above carry no id.
    if (auto it = req.find("id"); it != req.end()) out["id"] = Json(*it);
    try {
        Answer(req, out);
    } catch (const BadRequest& e) {
        // A new object, so nothing Answer wrote before throwing can appear beside the error.
        Json error = Json::object();
        if (out.contains("id")) error["id"] = out["id"];
        error["error"] = e.what();
        return Dump(error);
    }
    return Dump(out);
}

BatchEnd RunRulesBatch(std::istream& in, std::ostream& out, size_t maxLine) {
    engine::LineReader reader(in, maxLine);
    std::string line;
    for (;;) {
        const auto status = reader.next(line);
        if (status == engine::LineReader::Status::End) break;
        if (status == engine::LineReader::Status::TooLong) {
            // An overlong line still gets its answer, which keeps answers in step with requests;
            // it has no id because the line is never parsed.
            Json error = Json::object();
            error["error"] = "request longer than " + engine::describeBytes(maxLine);
            out << Dump(error) << '\n' << std::flush;
        } else {
            // Flushed after each answer, so a program that waits for one before sending its next
            // request does not hang.
            out << AnswerRulesRequest(line) << '\n' << std::flush;
        }
        // Nobody reads the answers: asking more questions would only waste the input.
        if (!out) return BatchEnd::OutputFailed;
    }
    // Reaching the end of the input does not set badbit; only a failed read does, so a normal end
    // gives Done.
    return in.bad() ? BatchEnd::InputFailed : BatchEnd::Done;
}

}  // namespace app
