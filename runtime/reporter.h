// The fatal reporter and the kill path: both end the run by throwing RunEnded.
#pragma once

#include <cstdint>
#include <string>

namespace zt {

// flag 1 marks an internal error. Ends the run with exit status 1.
[[noreturn]] void bombout(const std::string& routine, const std::string& message, int32_t flag);
// The same with a line after the message: the place of the word it refuses (none when empty).
[[noreturn]] void bombout(const std::string& routine, const std::string& message, int32_t flag, const std::string& place);

// The answer "kill": ends the run with exit status 0, without a pause.
[[noreturn]] void killrun();

bool iskill(const std::string& answer);

// The capacity that a refusal or a cut result reached, for its message, so that a user
// knows what to narrow: " (at most 150 reactions)".
std::string capacitytext(int limit, const std::string& what);

}  // namespace zt
