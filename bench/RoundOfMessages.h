// One client applying the game messages of one scripted round (seed 1, banker 1, seen from chair
// 0) with a handler on every signal: the message benchmark's subject, and the baseline the
// whole-round benchmarks are measured against in their own run (a reader on another machine
// compares the ratio, not the microseconds).
#pragma once

#include <cstddef>
#include <vector>

#include "host/testing/FakeHost.h"
#include "tuk/models/GameClient.h"
#include "tuk/replay/SampleRound.h"

namespace bench {

class RoundOfMessages {
public:
    RoundOfMessages() {
        fake_.session.myself = fake_.AddUser(1, "me", 0, host::UserStatus::US_PLAY);
        for (host::ChairId c = 1; c < 5; ++c) fake_.AddUser(c + 1, "bot", c, host::UserStatus::US_PLAY);
        for (int id = 1; id <= 11; ++id)
            client_.RegisterGameEventHandler(
                id, [this](const tuk::SignalArgs& a) { seen_ += static_cast<int>(a.size()); });
        for (const auto& m : tuk::replay::ScriptRound({1, 0, 1, true}))
            round_.push_back(host::ServerPacket::FromBytes(m.code, m.body));
    }

    // Applies the whole round once; returns the messages applied.
    size_t Play() {
        for (const auto& p : round_) fake_.frame()->RaiseGamePacket(p);
        return round_.size();
    }
    size_t Messages() const { return round_.size(); }
    // The handlers' sum of arguments seen, for the caller to keep from being optimised away.
    int Seen() const { return seen_; }

private:
    host::fake::FakeHost fake_;
    tuk::GameClient client_{fake_.session};
    std::vector<host::ServerPacket> round_;
    int seen_ = 0;
};

}  // namespace bench
