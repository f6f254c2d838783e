#pragma once
// The rule for links from chat and the log that may be handed to the system.

#include <string>

namespace palvestrine {

// A link may be handed to the system: http or https, no control character,
// no quote.
bool IsOpenableLink(const std::string& url);

}  // namespace palvestrine
