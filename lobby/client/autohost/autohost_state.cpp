// The user's requests to the autohost and the ends of its waits.

#include "lobby/client/autohost/autohost_talk.h"
#include "lobby/session/protocol.h"

namespace palvestrine {

void AutohostTalk::RequestStart() {
  wiring_.services->Send(BuildSayBattleCommand("!start"));
  // No deadline ends this wait: HandleStartFeedback clears it on the host's refusal or
  // confirmation, otherwise Reset does.
  startRequested_ = true;
  wiring_.services->Log("requested SPADS !start; waiting for start confirmation before launching");
}

void AutohostTalk::RequestReconnect(bool asSpectator, const std::string& target) {
  wiring_.services->Send(BuildSayBattleCommand("!joinAs " + target));
  // With the 8 second wait, a request made at 100.0 expires in the first ExpireWaits call at or
  // after 108.0.
  AwaitReconnectAnswer(asSpectator, wiring_.services->Now() + kReconnectWaitSeconds);
  wiring_.services->Log("requested SPADS reconnect as " + target + "; waiting for authorization response");
}

void AutohostTalk::AwaitReconnectAnswer(bool asSpectator, double deadline) {
  reconnectPending_ = true;
  reconnectAsSpectator_ = asSpectator;
  reconnectDeadline_ = deadline;
}

// The host's answer, the deadline and Reset all end the wait here; the authorization outlives the
// other fields until UseAuthorization takes it or another end overwrites it.
void AutohostTalk::EndReconnectRequest(bool authorized) {
  reconnectPending_ = false;
  reconnectAsSpectator_ = false;
  reconnectAuthorized_ = authorized;
  reconnectDeadline_ = 0.0;
}

// A vote at 50.0 blocks new prompts until 60.0, unless a closing phrase from the host zeroes the
// cool-down sooner.
void AutohostTalk::Vote(bool yes) {
  CloseVotePrompt();
  // The autohost's answer to this vote repeats vote phrases; the cool-down
  // keeps it from opening the prompt again.
  voteCooldownUntil_ = wiring_.services->Now() + kVoteCooldownSeconds;
  wiring_.services->Send(BuildSayBattleCommand(yes ? "!vote y" : "!vote n"));
  wiring_.services->Log(std::string("sent vote: ") + (yes ? "yes" : "no"));
}

void AutohostTalk::OpenVotePrompt(double expiry) {
  votePromptOpen_ = true;
  votePromptExpiry_ = expiry;
}

void AutohostTalk::CloseVotePrompt() {
  votePromptOpen_ = false;
  votePromptExpiry_ = 0.0;
}

void AutohostTalk::ExpireWaits() {
  const double now = wiring_.services->Now();
  if (reconnectPending_ && now >= reconnectDeadline_) {
    // Read before EndReconnectRequest clears it. Silence counts as consent for a spectator only,
    // and that authorization is set before reconnectLaunch runs.
    const bool spectator = reconnectAsSpectator_;
    EndReconnectRequest(spectator);
    if (spectator) {
      wiring_.services->Log("no explicit SPADS reconnect response; launching spectator locally");
      wiring_.reconnectLaunch();
    } else {
      wiring_.services->Log("reconnect launch cancelled: no SPADS authorization response received");
    }
  }
  if (votePromptOpen_ && votePromptExpiry_ > 0 && now >= votePromptExpiry_) CloseVotePrompt();
  if (voteCooldownUntil_ > 0 && now >= voteCooldownUntil_) voteCooldownUntil_ = 0.0;
}

void AutohostTalk::Reset() {
  autobalanceOn_ = false;
  // Passing false also withdraws an authorization already granted but not yet used.
  EndReconnectRequest(false);
  startRequested_ = false;
  CloseVotePrompt();
}

void AutohostTalk::ForgetAccount() {
  Reset();
  voteCooldownUntil_ = 0.0;
}

}  // namespace palvestrine
