// 3c509 cards: the ID-port protocol of the card model, and the probe that
// isolates, tags and activates the cards one call at a time.
#include "harness.h"

#include "sim/models/3c509.h"
#include "src/dev.h"
#include "src/net/3c509.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using sim::El3c509;

using test::mac;

// The two zeros and the 255 bytes that wake the cards.
std::vector<uint8_t> id_sequence() {
    std::vector<uint8_t> s = {0, 0};
    unsigned lfsr = 0xFF;
    for (int i = 0; i < 255; i++) {
        s.push_back(uint8_t(lfsr));
        lfsr <<= 1;
        if (lfsr & 0x100) lfsr = (lfsr ^ 0xCF) & 0xFF;
    }
    return s;
}

struct Found {
    std::string name;
    int port;
    std::vector<int> irqs;
    std::vector<std::string> props; // newest first, "name=value"
};

// The registered devices, in the order they were filed.
std::vector<Found> registered() {
    std::vector<Found> v;
    for (isadev *d = isa_device_list; d; d = d->next) {
        Found f{d->name ? d->name : "", uint16_t(d->iobase), {}, {}};
        for (int i = 0; i < d->nirqs; i++)
            f.irqs.push_back(d->irqs[i]);
        for (property *p = d->properties; p; p = p->next)
            f.props.push_back(std::string(p->name) + "=" + p->value);
        v.insert(v.begin(), f);
    }
    return v;
}

struct Loop {
    int calls;
    std::string out;
};

// Runs the probe as the census does, until it returns 0, but gives up after
// 100 calls, so that a probe that finds cards again and again fails the
// test instead of hanging it.
Loop run_loop(test::Pc &pc) {
    Loop loop{0, ""};
    loop.out = pc.call([&] {
        init_dev();
        while (++loop.calls < 100 && el3_probe())
            ;
    });
    return loop;
}

// The commands each call wrote to its ID port after the ID sequence. A call
// begins with its write to the Plug and Play address port.
std::vector<std::vector<unsigned>> commands_per_call(test::Pc &pc) {
    std::vector<std::vector<test::TraceLine>> calls;
    for (const test::TraceLine &t : pc.trace()) {
        if (t.op == "out8" && t.port == 0x279) calls.emplace_back();
        if (!calls.empty()) calls.back().push_back(t);
    }
    std::vector<std::vector<unsigned>> result;
    for (auto &call : calls) {
        unsigned id_port = 0;
        for (auto &t : call)
            if (t.op == "out8" && t.port >= 0x100 && t.port <= 0x1F0) id_port = t.port;
        std::vector<unsigned> writes;
        for (auto &t : call)
            if (t.op == "out8" && t.port == id_port) writes.push_back(t.value);
        // 0x00 and 0xFF of the port search, then the sequence.
        if (writes.size() >= 2 + 257)
            writes.erase(writes.begin(), writes.begin() + 2 + 257);
        else
            writes.clear();
        result.push_back(writes);
    }
    return result;
}

// --- the card model ----------------------------------------------------------

struct SequenceCase {
    const char *what;
    std::vector<uint8_t> writes;
    bool id_state;
};

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class IdSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(IdSequence, PutsTheCardInItsIdStateOnlyWhenWhole) {
    test::Pc pc;
    auto &card = pc.add<El3c509>(0x300, 10, mac("00:60:8C:00:00:01"), El3c509::k10baseT);
    pc.start();
    for (uint8_t b : GetParam().writes)
        pc.m.out8(0x110, b);
    EXPECT_EQ(card.in_id_state(), GetParam().id_state);
    // Only a card in its ID state answers reads of the ID port.
    EXPECT_EQ(pc.m.in8(0x1A0) & 1, GetParam().id_state ? 0 : 1);
}

std::vector<uint8_t> with_wrong_byte(std::vector<uint8_t> s, size_t at) {
    s[at] ^= 0x01;
    return s;
}

std::vector<uint8_t> slice(std::vector<uint8_t> s, size_t from, size_t drop_at_end) {
    return std::vector<uint8_t>(s.begin() + from, s.end() - drop_at_end);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdSequence,
    ::testing::Values(
        SequenceCase{"whole", id_sequence(), true},
        SequenceCase{"three leading zeros", std::vector<uint8_t>{0} + id_sequence(), true},
        SequenceCase{"after a search pattern", std::vector<uint8_t>{0, 0xFF} + id_sequence(), true},
        SequenceCase{"one byte wrong", with_wrong_byte(id_sequence(), 100), false},
        SequenceCase{"last byte wrong", with_wrong_byte(id_sequence(), 256), false},
        SequenceCase{"without the zeros", slice(id_sequence(), 2, 0), false},
        SequenceCase{"short by one byte", slice(id_sequence(), 0, 1), false},
        SequenceCase{"wrong, then whole", with_wrong_byte(id_sequence(), 50) + id_sequence(),
                     true}),
    [](const auto &info) {
        std::string s = info.param.what;
        std::replace_if(
            s.begin(), s.end(), [](char c) { return !isalnum(c); }, '_');
        return s;
    });

// Reads one EEPROM word through the ID port as every card in its ID state
// drives it.
unsigned contention_read(test::Pc &pc, int word) {
    pc.m.out8(0x100, uint8_t(0x80 + word));
    pc.m.advance(El3c509::kEepromFetch);
    unsigned w = 0;
    for (int i = 0; i < 16; i++)
        w = w << 1 | (pc.m.in8(0x100) & 1);
    return w;
}

TEST(El3c509Model, ContentionLeavesTheLowestAddressAndTagsLeaveFoundCardsOut) {
    test::Pc pc;
    // The addresses differ first in word 2, so the losers drop out late.
    auto &a = pc.add<El3c509>(0x300, 10, mac("00:60:8C:00:00:02"), El3c509::k10baseT);
    auto &b = pc.add<El3c509>(0x310, 5, mac("00:60:8C:00:00:01"), El3c509::kBnc);
    pc.start();
    for (uint8_t v : id_sequence())
        pc.m.out8(0x100, v);
    pc.m.out8(0x100, 0xD0);
    EXPECT_EQ(contention_read(pc, 7), 0x6D50u);
    EXPECT_EQ(contention_read(pc, 0), 0x0060u);
    EXPECT_EQ(contention_read(pc, 1), 0x8C00u);
    EXPECT_TRUE(a.in_id_state() && b.in_id_state());
    EXPECT_EQ(contention_read(pc, 2), 0x0001u);
    EXPECT_FALSE(a.in_id_state());
    ASSERT_TRUE(b.in_id_state());

    pc.m.out8(0x100, 0xD3);
    pc.m.out8(0x100, 0xE0 + 0x11); // activate at 0x310
    EXPECT_TRUE(b.activated());
    EXPECT_EQ(b.tag(), 3);
    pc.m.out16(0x31E, 0x0800);
    EXPECT_EQ(pc.m.in16(0x310), 0x6D50);
    pc.m.out16(0x31E, 0x0802); // window 2
    EXPECT_EQ(pc.m.in16(0x31E) >> 13, 2);
    EXPECT_NE(pc.m.in16(0x310), 0x6D50);
    pc.m.out16(0x31E, 0x0800);

    // A new sequence brings both back, the activated one too; testing for
    // tag 0 sends the tagged one back to waiting, still decoding its range.
    for (uint8_t v : id_sequence())
        pc.m.out8(0x100, v);
    EXPECT_TRUE(a.in_id_state() && b.in_id_state());
    pc.m.out8(0x100, 0xD8);
    EXPECT_TRUE(a.in_id_state());
    EXPECT_FALSE(b.in_id_state());
    EXPECT_EQ(contention_read(pc, 2), 0x0002u);
    EXPECT_EQ(pc.m.in16(0x310), 0x6D50);
}

TEST(El3c509Model, RefusesSettingsTheCardCannotTake) {
    struct Case {
        int64_t port, irq;
        const char *media, *key;
    };
    for (const Case &c : {Case{0x1F0, 10, "BNC", "port"}, Case{0x208, 10, "BNC", "port"},
                          Case{0x400, 10, "BNC", "port"}, Case{0x300, 4, "BNC", "irq"},
                          Case{0x300, 2, "BNC", "irq"}, Case{0x300, 10, "TP", "media"},
                          Case{0x200, 15, "AUI", nullptr}, Case{0x3F0, 3, "10baseT", nullptr}}) {
        std::string msg = test::board_refusal(
            "3c509", "port = " + std::to_string(c.port) + "\nirq = " + std::to_string(c.irq) +
                         "\nmac = \"00:60:8C:00:00:01\"\nmedia = \"" + c.media + "\"\n");
        if (c.key)
            EXPECT_NE(msg.find(std::string("'") + c.key + "'"), std::string::npos) << msg;
        else
            EXPECT_EQ(msg, "") << c.port;
    }
}

// --- the probe ---------------------------------------------------------------

// Every access of a call that finds one card, in order.
TEST(El3c509Probe, OneCallTouchesThePortsInOrder) {
    test::Pc pc;
    pc.add<El3c509>(0x300, 10, mac("00:60:8C:12:34:56"), El3c509::kAui);
    pc.call([] { EXPECT_EQ(el3_probe(), 1); });

    struct Access {
        std::string op;
        unsigned port;
        int value; // -1: a read, any value
    };
    std::vector<Access> want = {{"out8", 0x279, 0x02},
                                {"out8", 0xA79, 0x02},
                                {"out8", 0x100, 0x00},
                                {"out8", 0x100, 0xFF},
                                {"in8", 0x100, -1}};
    for (uint8_t v : id_sequence())
        want.push_back({"out8", 0x100, v});
    want.push_back({"out8", 0x100, 0xD0});
    for (int word : {7, 0, 1, 2, 8, 9}) {
        want.push_back({"out8", 0x100, 0x80 + word});
        want.push_back({"delay", 20, -1});
        for (int i = 0; i < 16; i++)
            want.push_back({"in8", 0x100, -1});
    }
    want.push_back({"out8", 0x100, 0xD1});
    want.push_back({"out8", 0x100, 0xF0});
    want.push_back({"out16", 0x30E, 0x0800});
    want.push_back({"in16", 0x300, -1});

    // The timer ticks meanwhile; its interrupts are not the probe's doing.
    std::vector<test::TraceLine> got;
    for (const test::TraceLine &t : pc.trace())
        if (t.op != "int" && t.port != 0x20) got.push_back(t);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i].op, want[i].op) << "access " << i;
        EXPECT_EQ(got[i].port, want[i].port) << "access " << i;
        if (want[i].value >= 0) {
            EXPECT_EQ(got[i].value, unsigned(want[i].value)) << "access " << i;
        }
    }

    EXPECT_EQ(pc.call([] { dump_devices(); }),
              "\nOther probed ISA devices:\n"
              "--------------------------------------------------------------\n"
              "3com 509 NIC         port=0x300;IRQ=10;Configuration=Jumperless;"
              "MAC Address=00:60:8C:12:34:56;NIC Port=AUI;\n");
}

// Addresses differing in every word, in no particular order.
const char *const kMacs[] = {"00:60:8C:5A:00:01", "00:20:AF:12:34:56", "02:60:8C:00:00:00",
                             "00:60:8C:5A:00:00", "00:A0:24:FF:FF:FF", "00:60:8C:00:00:10",
                             "00:20:AF:12:34:57", "00:00:00:00:00:01", "00:60:8B:FF:FF:FF"};

class SeveralCards : public ::testing::TestWithParam<int> {};

// Each card is found once, lowest station address first, with its own
// settings. Tags count 1, 2, ... up to 7; from the eighth card on every card
// shares tag 7, so that the test for tag 0 still leaves it out later.
TEST_P(SeveralCards, FoundOnceEachInAddressOrder) {
    const int n = GetParam();
    test::Pc pc;
    std::vector<El3c509 *> cards;
    struct Card {
        std::string mac;
        int port, irq;
    };
    std::vector<Card> want;
    const int irqs[] = {3, 5, 7, 9, 10, 11, 12, 15, 10};
    for (int i = 0; i < n; i++) {
        int port = 0x200 + 0x20 * i;
        cards.push_back(&pc.add<El3c509>(port, irqs[i], mac(kMacs[i]), El3c509::kBnc));
        want.push_back({kMacs[i], port, irqs[i]});
    }
    std::sort(want.begin(), want.end(), [](const Card &a, const Card &b) { return a.mac < b.mac; });

    Loop loop = run_loop(pc);
    EXPECT_EQ(loop.calls, n + 1);
    EXPECT_EQ(loop.out, "");

    auto found = registered();
    ASSERT_EQ(found.size(), size_t(n));
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(found[i].name, "3com 509 NIC");
        EXPECT_EQ(found[i].port, want[i].port) << i;
        EXPECT_EQ(found[i].irqs, std::vector<int>{want[i].irq}) << i;
        EXPECT_EQ(found[i].props[1], "MAC Address=" + want[i].mac) << i;
        EXPECT_EQ(found[i].props[2], "NIC Port=BNC");
    }

    auto cmds = commands_per_call(pc);
    ASSERT_EQ(cmds.size(), size_t(n + 1));
    for (int i = 0; i <= n; i++) {
        ASSERT_GE(cmds[i].size(), 2u) << "call " << i + 1;
        EXPECT_EQ(cmds[i][0], i == 0 ? 0xD0u : 0xD8u) << "call " << i + 1;
        EXPECT_EQ(cmds[i][1], 0x87u);
        if (i == n) {
            EXPECT_EQ(cmds[i].size(), 2u) << "the last call finds no card";
            continue;
        }
        ASSERT_EQ(cmds[i].size(), 9u);
        unsigned tag = unsigned(std::min(i + 1, 7));
        EXPECT_EQ(cmds[i][7], 0xD0 + tag) << "call " << i + 1;
        EXPECT_EQ(cmds[i][8], 0xE0u + unsigned(want[i].port - 0x200) / 0x10);
    }
    for (El3c509 *c : cards) {
        EXPECT_TRUE(c->activated());
        EXPECT_GE(c->tag(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, SeveralCards, ::testing::Values(1, 2, 5, 7, 8, 9));

// A card that takes every command but "set tag": it keeps tag 0, so every
// call finds it again.
class TagIgnoring3c509 : public El3c509 {
  public:
    using El3c509::El3c509;
    void out8(uint16_t port, uint8_t value) override {
        bool id_port = port >= 0x100 && port <= 0x1F0 && !(port & 0xF);
        if (id_port && in_id_state() && (value & 0xF8) == 0xD0) return;
        El3c509::out8(port, value);
    }
};

struct Fitted {
    const char *mac;
    int port;
    bool keeps_tag;
};

struct SearchEndCase {
    const char *name;
    std::vector<Fitted> cards;
    int calls;
    std::vector<std::string> found; // "port MAC", in the order filed
    const char *out;
};

class SearchEnd : public ::testing::TestWithParam<SearchEndCase> {};

// The search ends when a call finds a card identical to one already filed
// (same station address, same I/O base), with one line saying why; cards
// that differ in either are all found.
TEST_P(SearchEnd, EndsWhenACardIsFoundAgain) {
    const SearchEndCase &c = GetParam();
    test::Pc pc;
    for (const Fitted &f : c.cards) {
        if (f.keeps_tag)
            pc.add<El3c509>(f.port, 10, mac(f.mac), El3c509::k10baseT);
        else
            pc.add<TagIgnoring3c509>(f.port, 10, mac(f.mac), El3c509::k10baseT);
    }
    Loop loop = run_loop(pc);
    EXPECT_EQ(loop.calls, c.calls);
    EXPECT_EQ(loop.out, c.out);
    std::vector<std::string> found;
    for (const Found &f : registered()) {
        char port[8];
        std::snprintf(port, sizeof port, "0x%X", f.port);
        found.push_back(port + (" " + f.props[1].substr(f.props[1].find('=') + 1)));
    }
    EXPECT_EQ(found, c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchEnd,
    ::testing::Values(
        SearchEndCase{"tag_ignored",
                      {{"00:60:8C:12:34:56", 0x300, false}},
                      2,
                      {"0x300 00:60:8C:12:34:56"},
                      " WARNING: 3c509 at 0x300 found again, it does not keep its tag; search "
                      "stopped.\n"},
        // The card that keeps its tag wins the first contention and is left
        // out later; the other is found, then found again.
        SearchEndCase{"tag_ignored_after_a_good_card",
                      {{"00:60:8C:12:34:57", 0x280, false}, {"00:60:8C:12:34:56", 0x300, true}},
                      3,
                      {"0x300 00:60:8C:12:34:56", "0x280 00:60:8C:12:34:57"},
                      " WARNING: 3c509 at 0x280 found again, it does not keep its tag; search "
                      "stopped.\n"},
        // The address configuration word, read while both still contend,
        // parts them: the lower I/O base first.
        SearchEndCase{"shared_station_address",
                      {{"00:60:8C:12:34:56", 0x300, true}, {"00:60:8C:12:34:56", 0x280, true}},
                      3,
                      {"0x280 00:60:8C:12:34:56", "0x300 00:60:8C:12:34:56"},
                      ""}),
    [](const auto &info) { return std::string(info.param.name); });

// No machine holds more than a few: the search stops after 32 cards, with
// one line saying so, whatever comes after.
TEST(El3c509Probe, SearchStopsAfter32Cards) {
    test::Pc pc;
    for (int i = 0; i < 34; i++) {
        char text[20];
        std::snprintf(text, sizeof text, "00:60:8C:00:00:%02X", i);
        pc.add<El3c509>(0x200 + 0x10 * (i % 32), 10, mac(text), El3c509::kBnc);
    }
    Loop loop = run_loop(pc);
    EXPECT_EQ(loop.calls, 33);
    EXPECT_EQ(loop.out, " WARNING: More than 32 3c509 cards; search stopped.\n");
    auto found = registered();
    ASSERT_EQ(found.size(), 32u);
    EXPECT_EQ(found[31].props[1], "MAC Address=00:60:8C:00:00:1F");
}

TEST(El3c509Probe, NoCardOneCallSilent) {
    test::Pc pc;
    Loop loop = run_loop(pc);
    EXPECT_EQ(loop.calls, 1);
    EXPECT_EQ(loop.out, "");
    EXPECT_TRUE(registered().empty());
    // Word 7 reads 0xFFFF from the free port, and nothing follows.
    auto t = pc.trace();
    ASSERT_GE(t.size(), 18u);
    EXPECT_EQ(t[t.size() - 18].op, "out8");
    EXPECT_EQ(t[t.size() - 18].value, 0x87u);
    for (size_t i = t.size() - 16; i < t.size(); i++) {
        EXPECT_EQ(t[i].op, "in8");
        EXPECT_EQ(t[i].value & 1, 1u);
    }
}

// Something answers on every ID port with bit 0 low.
class BusyIdPorts : public sim::Device {
  public:
    std::string describe() const override { return "busy ID ports"; }
    std::vector<sim::IoRange> decode_ranges() const override { return {{0x100, 0x100}}; }
    bool decodes(uint16_t port, sim::Dir) const override {
        return port >= 0x100 && port < 0x200 && !(port & 0xF);
    }
    uint8_t in8(uint16_t) override { return 0xFE; }
};

TEST(El3c509Probe, NoFreeIdPortWarnsOnce) {
    test::Pc pc;
    pc.add<BusyIdPorts>();
    pc.add<El3c509>(0x300, 10, mac("00:60:8C:12:34:56"), El3c509::k10baseT);
    Loop loop = run_loop(pc);
    EXPECT_EQ(loop.calls, 1);
    EXPECT_EQ(loop.out, " WARNING: No I/O port available for 3c509 activation.\n");
    EXPECT_TRUE(registered().empty());
}

struct FieldCase {
    int port, irq, media;
    int word8, word9; // -1: as the card's settings give them
    int want_port, want_irq;
    const char *want_media;
};

class EepromFields : public ::testing::TestWithParam<FieldCase> {};

// Port, IRQ and media come from EEPROM words 8 and 9 as they are.
TEST_P(EepromFields, AreReportedAsStored) {
    const FieldCase &c = GetParam();
    test::Pc pc;
    auto &card = pc.add<El3c509>(c.port, c.irq, mac("00:60:8C:12:34:56"), c.media);
    if (c.word8 >= 0) card.set_eeprom(8, uint16_t(c.word8));
    if (c.word9 >= 0) card.set_eeprom(9, uint16_t(c.word9));
    run_loop(pc);
    auto found = registered();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].port, c.want_port);
    EXPECT_EQ(found[0].irqs, std::vector<int>{c.want_irq});
    EXPECT_EQ(found[0].props[2], std::string("NIC Port=") + c.want_media);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EepromFields,
    ::testing::Values(FieldCase{0x300, 10, El3c509::k10baseT, -1, -1, 0x300, 10, "10baseT"},
                      FieldCase{0x210, 3, El3c509::kAui, -1, -1, 0x210, 3, "AUI"},
                      FieldCase{0x280, 15, El3c509::kBnc, -1, -1, 0x280, 15, "BNC"},
                      FieldCase{0x300, 10, 0, 0xA010, -1, 0x300, 10, "undefined"},
                      FieldCase{0x3F0, 5, El3c509::k10baseT, -1, -1, 0x3F0, 5, "10baseT"},
                      FieldCase{0x300, 10, El3c509::k10baseT, -1, 0x0F00, 0x300, 0, "10baseT"}));

// Another board at the card's I/O base pulls the data lines low.
class Conflict : public sim::Device {
  public:
    explicit Conflict(uint16_t base) : base_(base) {}
    std::string describe() const override { return "conflict"; }
    std::vector<sim::IoRange> io_ranges() const override { return {{base_, 16}}; }
    bool decodes16(uint16_t) const override { return true; }
    uint8_t in8(uint16_t) override { return 0x00; }
    uint16_t in16(uint16_t) override { return 0x0000; }

  private:
    uint16_t base_;
};

TEST(El3c509Probe, FailedActivationCheckEndsTheLoopWithTheCardTagged) {
    test::Pc pc;
    auto &card = pc.add<El3c509>(0x300, 10, mac("00:60:8C:12:34:56"), El3c509::k10baseT);
    pc.add<Conflict>(0x300);
    Loop loop = run_loop(pc);
    EXPECT_EQ(loop.calls, 1);
    EXPECT_EQ(loop.out, "");
    EXPECT_TRUE(registered().empty());
    EXPECT_TRUE(card.activated());
    EXPECT_EQ(card.active_base(), 0x300);
    EXPECT_EQ(card.tag(), 1);
}

} // namespace
