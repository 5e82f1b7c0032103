// The host's keeper of the round just played: the table's "save this round" (保存本局) asks it
// to write the round's transcript (the lines `tuk play --replay` shows) into the profile. A host
// that keeps no rounds installs none, and the table offers no such button.
#pragma once

#include <string>
#include <string_view>

namespace host {

class RoundKeeper {
public:
    static constexpr std::string_view kServiceName = "RoundKeeper";
    virtual ~RoundKeeper() = default;
    // Writes the last round this client was told of, from its start to its end. The file
    // written, or "" (logged) when there is no whole round or it could not be written.
    virtual std::string SaveRound() = 0;
};

}  // namespace host
