// The list and text helpers and the shared emptiness test.
#include <gtest/gtest.h>

#include <cmath>

#include "tuk/common/FuncEx.h"

using tuk::TablePtr;
using tuk::Value;
namespace TableEx = tuk::TableEx;

namespace {

// Builds the table that the list helpers work on, so each case can be written as a plain row of
// values.
TablePtr list(std::vector<Value> v) {
    return Value::List(std::move(v));
}

// An entry that is not a number becomes NaN, which equals nothing, itself included. A stray text
// or table in the list therefore fails the comparison instead of passing as some number.
std::vector<double> numbers(const TablePtr& t) {
    std::vector<double> out;
    for (auto& v : t->list) out.push_back(v.toNumber(NAN));
    return out;
}

}  // namespace

TEST(IsEmpty, TrueOnlyForNothingZeroEmptyTextAndEntrylessTable) {
    auto withField = Value::NewTable();
    // Has a named field but an empty list part, to show that emptiness looks at both parts of a
    // table.
    withField->fields["k"] = 1;
    auto fn = std::make_shared<const tuk::Function>([](const Value&) {});
    // A local type with no meaning to the helpers, standing for any host object held by a Value.
    struct HostThing {};
    const struct {
        Value v;
        bool empty;
        const char* what;
    } cases[] = {
        {Value(), true, "nothing"},
        {0, true, "zero"},
        {-0.0, true, "negative zero"},
        {"", true, "empty text"},
        {Value::NewTable(), true, "table without entries"},
        {1, false, "one"},
        {0.5, false, "a fraction"},
        {"0", false, "the text 0"},
        {false, false, "false"},
        {true, false, "true"},
        {list({Value(0)}), false, "list holding 0"},
        {withField, false, "table with only a named field"},
        {fn, false, "function"},
        {std::make_shared<HostThing>(), false, "host object"},
    };
    // Only a missing value, a zero, an empty text and a table without entries count as empty. The
    // boolean false does not, so isEmpty cannot be used in place of a truth test.
    for (auto& c : cases) EXPECT_EQ(tuk::isEmpty(c.v), c.empty) << c.what;
}

TEST(TableEx, NewCopiesTheRangeCutToTheList) {
    const struct {
        Value b, e;
        std::vector<double> want;
    } cases[] = {
        {2, 9, {2, 3, 4}},       // end cut to the length
        {0, 2, {1, 2}},          // positions below 1 give nothing
        {Value(), Value(), {}},  // both bounds missing
        {1.5, 2.5, {2, 3}},      // halves round upward
        {1.49, 3.4, {1, 2, 3}},
        {"2", 3, {1, 2, 3}},  // a text bound counts as 0
        {3, 2, {}},
        {-1e300, 1e300, {1, 2, 3, 4}},
    };
    auto src = list({1, 2, 3, 4});
    // Bounds are 1-based and inclusive, rounded first and then cut to the list. So 1.5 to 2.5
    // becomes 2 to 3 and gives {2, 3}, while 1.49 to 3.4 becomes 1 to 3.
    for (auto& c : cases) {
        auto out = TableEx::New(src, c.b, c.e);
        // The result is a new table every time, even when it holds the whole list, so changing it
        // leaves the source alone.
        EXPECT_NE(out, src);
        EXPECT_EQ(numbers(out), c.want) << tuk::tostring(c.b) << ".." << tuk::tostring(c.e);
    }
    EXPECT_EQ(numbers(src), (std::vector<double>{1, 2, 3, 4}));
}

TEST(TableEx, ResizeGrowsWithTheFillOrShrinksFromTheEnd) {
    const struct {
        Value n, fill;
        std::vector<double> want;
    } table[] = {
        {3, Value(), {1, 2, 3}},
        {0, Value(), {}},
        {-2, 9, {}},
        {7, 9, {1, 2, 3, 4, 5, 9, 9}},
        {7, Value(), {1, 2, 3, 4, 5}},  // nothing to fill with: the length stays
        {5, 9, {1, 2, 3, 4, 5}},
        {2.5, Value(), {1, 2, 3}},
        {"3", Value(), {}},  // not a number: 0
    };
    for (auto& c : table) {
        // A fresh list for each row, because resize changes the table it is given and returns that
        // same table.
        auto t = list({1, 2, 3, 4, 5});
        EXPECT_EQ(TableEx::resize(t, c.n, c.fill), t);
        // Rounding works as in New: 2.5 becomes 3. A negative length is treated as 0, and growing
        // needs a fill: 7 with fill 9 adds two nines, while 7 without one leaves five entries.
        EXPECT_EQ(numbers(t), c.want) << tuk::tostring(c.n);
    }
}

TEST(TableEx, AssignSharesOneRecordInEveryPosition) {
    auto t = list({1, 2});
    t->fields["x"] = 1;
    auto record = Value::NewTable();
    EXPECT_EQ(TableEx::assign(t, 3, record), t);
    ASSERT_EQ(t->size(), 3u);
    // assign replaces all of the table's content, so the named field set above is gone too.
    EXPECT_TRUE(t->fields.empty());
    for (auto& v : t->list) EXPECT_EQ(v.toTable(), record);
    // The record is not copied per position. Writing through one handle shows up in all three
    // entries, so callers who want separate records must build them one by one.
    record->fields["seen"] = true;
    EXPECT_TRUE(t->list[2].toTable()->fields.count("seen"));

    EXPECT_EQ(TableEx::assign(t, 0, 7)->size(), 0u);
    // Without a value to assign the list ends up empty, whatever the count. In the line after, 1.5
    // rounds to 2 and gives two sevens.
    EXPECT_EQ(TableEx::assign(t, 2, Value())->size(), 0u);
    EXPECT_EQ(numbers(TableEx::assign(t, 1.5, 7)), (std::vector<double>{7, 7}));
}

TEST(TableEx, ClearEmptiesInPlaceForEveryHolder) {
    auto t = list({1, 2});
    t->fields["name"] = "x";
    // Copying a Value copies the handle, not the table. Clearing in place is what lets this second
    // holder see the change.
    Value other = t;  // a second holder
    EXPECT_EQ(TableEx::clear(t), t);
    EXPECT_TRUE(tuk::isEmpty(other));
}

TEST(TableEx, EndsOfEmptyAndFilledLists) {
    auto empty = Value::NewTable();
    EXPECT_TRUE(TableEx::front(empty).isNil());
    EXPECT_TRUE(TableEx::back(empty).isNil());
    // Taking from an empty list yields nothing and leaves its length at 0, so callers need no size
    // check first.
    EXPECT_TRUE(TableEx::pop_back(empty).isNil());
    EXPECT_EQ(empty->size(), 0u);

    auto t = list({1, 2, 3});
    EXPECT_EQ(TableEx::front(t), Value(1));
    EXPECT_EQ(TableEx::back(t), Value(3));
    EXPECT_EQ(TableEx::pop_back(t), Value(3));
    EXPECT_EQ(numbers(t), (std::vector<double>{1, 2}));

    // Appending nothing is accepted but adds no entry: the length stays 2, and the list is still
    // returned.
    EXPECT_EQ(TableEx::push_back(t, Value()), t);
    EXPECT_EQ(t->size(), 2u);
    TableEx::push_back(t, "x");
    EXPECT_EQ(TableEx::back(t), Value("x"));
}

TEST(TableEx, NonTableArgumentWorksOnANewList) {
    Value notAList = 5;
    // Given something that is no table, the helper works on a new list and returns it. The
    // argument keeps its value 5, so the result is lost unless the caller takes it.
    auto t = TableEx::push_back(notAList, 1);
    ASSERT_TRUE(t);
    EXPECT_EQ(numbers(t), (std::vector<double>{1}));
    EXPECT_EQ(notAList, Value(5));
    EXPECT_EQ(TableEx::clear("text")->size(), 0u);
    EXPECT_TRUE(TableEx::pop_back(Value()).isNil());
    EXPECT_TRUE(TableEx::front(3).isNil());
    EXPECT_EQ(TableEx::resize(Value(), 2, 1)->size(), 2u);
}

TEST(GetShortName, CutsByDisplayWidth) {
    const std::string seven = "一二三四五六七";  // width 14
    const struct {
        std::string name;
        int max;
        // Left empty, the width to show follows from the maximum: 12 gives 9, as the rows without
        // it expect.
        std::optional<int> show;
        std::string want;
    } cases[] = {
        {"abcdefgh", 12, {}, "abcdefgh"},
        {"abcdefghijkl", 12, {}, "abcdefghijkl"},  // exactly the maximum
        {"abcdefghijklm", 12, {}, "abcdefghi.."},  // 13 > 12: 9 shown
        {seven, 12, {}, "一二三四五.."},           // width 10 reaches 9
        {"一二三四五", 8, 6, "一二三.."},
        {"abcdefghij", 8, 6, "abcdef.."},
        {"ab一二三四", 8, 6, "ab一二.."},
        {"a一二三四", 8, 6, "a一二三.."},  // width 7 is the first to reach 6
        {"", 12, {}, ""},
        {"\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80", 12, {}, std::string(13, '\x80')},
        {std::string("ab\x80") + "cdefghijklm", 12, {}, "abcdefghi.."},  // stray byte passed over
        {"abcdefghijklm\xE4", 12, {}, "abcdefghi.."},                    // cut-short lead at the end
        {"abcdefghijk\xF0\x9F", 12, 13, "abcdefghijk\xF0\x9F.."},        // never past the end
    };
    // Plain letters count 1 and the Chinese characters 2. A name within the maximum stays whole;
    // otherwise characters are taken until the shown width is reached or passed. With 6 to show,
    // one letter and three characters give 1, 3, 5, 7 and stop at 7.
    for (auto& c : cases) {
        auto got = tuk::GetShortName(c.name, c.max, c.show);
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(*got, c.want) << c.name;
    }
    // A missing name stays missing and does not turn into an empty text.
    EXPECT_FALSE(tuk::GetShortName(std::nullopt));
}

TEST(GetSimpleNumber, AbbreviatesWithUnitsAndCuts) {
    const struct {
        Value n;
        const char* want;
    } cases[] = {
        {0, "0"},
        {9999, "9999"},
        {-9999, "-9999"},
        {10000, "1万"},
        {12345, "1.2万"},
        {-12345, "-1.2万"},
        {15000, "1.5万"},
        {19999, "1.9万"},
        {100000, "10万"},
        {9999999, "999.9万"},
        {10000000, "1000万"},
        {99999999, "9999万"},
        {100000000, "1亿"},
        {123456789, "1.2亿"},
        {1234567890, "12.3亿"},
        {-1234567890, "-12.3亿"},
        {"12345", "0"},
        {Value(), "0"},
        {true, "0"},
        {INFINITY, "0"},
        {NAN, "0"},
    };
    // Digits are cut, never rounded: 19999 is 1.9 units of ten thousand. The single decimal is
    // dropped when zero, and for that unit also from 10000000 up, so 99999999 gives 9999. Text,
    // booleans and non-finite numbers all give "0".
    for (auto& c : cases) EXPECT_EQ(tuk::GetSimpleNumber(c.n), c.want) << tuk::tostring(c.n);
}

// ---- card vectors on packets ------------------------------------------------------------------

namespace {

// Puts the bytes into a packet as its body, so a case can spell out exactly what is on the wire.
host::ServerPacket packetOf(std::vector<uint8_t> body) {
    return host::ServerPacket::FromBytes(101, body);
}

}  // namespace

TEST(CardVectorArchive, ReadRefillsTheCallersVectorInPlace) {
    const struct {
        std::vector<uint8_t> body;
        tuk::CardVector want;
    } cases[] = {
        {{0x00, 0x00}, {}},
        {{0x03, 0x00, 0x45, 0x11, 0x00}, {0x45, 0x11, 0x00}},
        {{0x01, 0x00, 0x3D, 0xFF}, {0x3D}},  // bytes after the vector are the next field's
    };
    for (auto& c : cases) {
        auto packet = packetOf(c.body);
        host::ByteArchive ar(packet, host::ByteArchive::ENCODE_UTF8);
        // Starts with more cards than any case brings, so a read that appended or left old cards
        // behind would show.
        tuk::CardVector hand{0x21, 0x22, 0x23, 0x24};
        tuk::CardVector& got = tuk::ar_out_vet(ar, hand);
        EXPECT_EQ(&got, &hand);
        EXPECT_EQ(hand, c.want);
        // The reader has moved past a two-byte count, low byte first, and one byte per card: 5
        // bytes for three cards. In the last case the trailing 0xFF stays unread.
        EXPECT_EQ(ar.Tell(), 2 + c.want.size());
    }
}

TEST(CardVectorArchive, MalformedCountThrowsAndLeavesTheVectorAlone) {
    // 52 cards is the largest count accepted and 53 the first refused. Both bodies hold all the
    // bytes they announce, so the limit itself decides and not a short body.
    std::vector<uint8_t> fullPack = {52, 0};
    fullPack.resize(2 + 52, 0x11);
    std::vector<uint8_t> overPack = {53, 0};
    overPack.resize(2 + 53, 0x11);
    const std::vector<uint8_t> bodies[] = {
        {0x05, 0x00, 0x11, 0x12},  // count past the end of the body
        {0xFF, 0xFF},              // 65535 cards
        overPack,                  // one more than a pack, all bytes present
        {0x01},                    // not even a count
    };
    for (auto& body : bodies) {
        auto packet = packetOf(body);
        host::ByteArchive ar(packet, host::ByteArchive::ENCODE_UTF8);
        tuk::CardVector hand{0x21, 0x22};
        EXPECT_THROW(tuk::ar_out_vet(ar, hand), host::ArchiveError) << body.size();
        // The count is checked before the vector is touched, so after an exception the caller
        // still has its former cards.
        EXPECT_EQ(hand, (tuk::CardVector{0x21, 0x22}));
    }
    auto packet = packetOf(fullPack);
    host::ByteArchive ar(packet, host::ByteArchive::ENCODE_UTF8);
    tuk::CardVector hand;
    tuk::ar_out_vet(ar, hand);
    EXPECT_EQ(hand.size(), 52u);
}

TEST(CardVectorArchive, WriteIsTheMirrorOfRead) {
    host::ClientPacket packet(0, 0, 201);
    host::ByteArchive out(packet, host::ByteArchive::ENCODE_UTF8);
    const tuk::CardVector play{0x45, 0x35, 0x25};
    EXPECT_EQ(&tuk::ar_in_vet(out, play), &play);
    tuk::ar_in_vet(out, tuk::CardVector{});
    const auto bytes = packet.GetBytes();
    // The empty vector written second still takes two bytes for its count of 0; without them the
    // reader could not tell where the next field begins.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()),
              (std::vector<uint8_t>{0x03, 0x00, 0x45, 0x35, 0x25, 0x00, 0x00}));
    host::ByteArchive in(packet, host::ByteArchive::ENCODE_UTF8);
    // Preloaded with a card, and later holding the first vector, so both reads prove that old
    // content is replaced, the second one by nothing at all.
    tuk::CardVector back{0x11};
    tuk::ar_out_vet(in, back);
    EXPECT_EQ(back, play);
    tuk::ar_out_vet(in, back);
    EXPECT_TRUE(back.empty());
}
