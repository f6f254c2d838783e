/*
 * Ends the waits on the autohost by restoring idle values; Reset passes false, so an unused launch
 * authorization goes too.
 */
#include "lobby/client/autohost_talk.h"

namespace palvestrine {

void AutohostTalk::EndReconnectRequest(bool authorized) {
  spadsAuthPending = false;
  spadsAuthAsSpectator = false;
  spadsAuthorized = authorized;
  spadsAuthDeadline = 0.0;
}

void AutohostTalk::Reset() {
  autobalanceOn = false;
  EndReconnectRequest(false);
  startRequested = false;
  votePromptOpen = false;
  votePromptExpiry = 0.0;
}

}  // namespace palvestrine
