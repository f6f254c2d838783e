#pragma once
// What the user and the room's autohost are talking about: autobalance, the
// start request, the reconnect authorisation and the vote prompt; what the
// autohost says in battle chat and the user's requests to it change them.
// The rest of the client is reached through the wiring handed over once.

#include <functional>
#include <string>
#include <utility>

#include "lobby/client/services/client_services.h"
#include "lobby/session/chat_message.h"

namespace palvestrine {

class AutohostTalk {
 public:
  // How long the autohost's answer to a reconnect request is waited for,
  // how long a vote prompt shows, and how long after the user's own vote
  // the autohost's answer cannot open another one.
  static constexpr double kReconnectWaitSeconds = 8.0;
  static constexpr double kVotePromptSeconds = 120.0;
  static constexpr double kVoteCooldownSeconds = 10.0;

  // What the talk takes from the client that holds it, handed over once when
  // the client is made: the shared services, and where it tells the client
  // what the autohost (or the user's own echoed line) said. It calls no other
  // concern: the client decides what follows each, so the talk is tested
  // alone.
  struct Wiring {
    ClientServices* services = nullptr;
    // The host refused the user's team or ally edit.
    std::function<void()> editRefused;
    // The teams were balanced: the server has updated the own row.
    std::function<void()> teamsBalanced;
    // A line that may hold an option command (or its echo) for the joined
    // battle, and the same line read for a start-box split (an action line
    // without its marker).
    std::function<void(const std::string& text)> optionLine;
    std::function<void(const std::string& text)> startBoxLine;
    // The host authorised the reconnect the user asked for as a spectator;
    // told before the launch it allows.
    std::function<void()> spectatorAuthorized;
    // The host announced the game's start, after the user's start request
    // (`requested`) or with the auto-launch on; `text` is its line.
    std::function<void(bool requested, const std::string& text)> gameStarted;
    // The reconnect may launch: the host authorised it or said the user is
    // already in, or a spectator's request went unanswered until its
    // deadline.
    std::function<void()> reconnectLaunch;
  };

  explicit AutohostTalk(Wiring wiring) : wiring_(std::move(wiring)) {}
  AutohostTalk(const AutohostTalk&) = delete;
  AutohostTalk& operator=(const AutohostTalk&) = delete;

  // --- readers --------------------------------------------------------------
  // The autohost reported autobalance on.
  bool AutobalanceOn() const { return autobalanceOn_; }
  // Copy of the setting: a confirmed start launches the engine.
  bool AutoLaunchOnStart() const { return autoLaunchOnStart_; }
  // A start request went to the autohost; its confirmation is awaited.
  bool StartRequested() const { return startRequested_; }
  // A game-reconnect request awaits the autohost's answer (as a spectator)
  // until the deadline; authorised allows one local launch.
  bool ReconnectPending() const { return reconnectPending_; }
  bool ReconnectAsSpectator() const { return reconnectAsSpectator_; }
  bool ReconnectAuthorized() const { return reconnectAuthorized_; }
  double ReconnectDeadline() const { return reconnectDeadline_; }
  // The vote prompt shows until its expiry (0: until closed); no new one
  // before the cool-down.
  bool VotePromptOpen() const { return votePromptOpen_; }
  double VotePromptExpiry() const { return votePromptExpiry_; }
  double VoteCooldownUntil() const { return voteCooldownUntil_; }

  // --- battle chat ------------------------------------------------------------
  // Battle-room chat. Only the room's founder `host` (the autohost; "" for
  // none) is heard, and the user's own lines where they carry the user's own
  // settings commands.
  void HandleRoomChat(const ChatMessage& message, const std::string& host);

  // --- changes ----------------------------------------------------------------
  void SetAutobalance(bool on) { autobalanceOn_ = on; }
  void SetAutoLaunchOnStart(bool on) { autoLaunchOnStart_ = on; }
  // A start command went to the autohost.
  void NoteStartRequested() { startRequested_ = true; }
  // Sends "!start"; its confirmation launches the engine.
  void RequestStart();
  // Sends "!joinAs <target>" and waits for the answer.
  void RequestReconnect(bool asSpectator, const std::string& target);
  // The answer to a reconnect request (as a spectator) is waited for until
  // the deadline.
  void AwaitReconnectAnswer(bool asSpectator, double deadline);
  // Ends the reconnect request; `authorized` allows one launch.
  void EndReconnectRequest(bool authorized);
  // A launch takes the authorization: one launch per authorization.
  void UseAuthorization() { reconnectAuthorized_ = false; }
  // Sends the user's vote; the prompt closes and the cool-down starts.
  void Vote(bool yes);
  // The vote prompt shows until `expiry` (0: until closed).
  void OpenVotePrompt(double expiry);
  void CloseVotePrompt();
  // Once per frame: the reconnect deadline, the vote prompt's expiry and the
  // vote cool-down.
  void ExpireWaits();
  // Out of the room: autobalance, the requests and the vote prompt end (the
  // vote cool-down and the setting copy stay).
  void Reset();
  // Another account logged in: the room's talk ends and the first account's
  // vote cool-down goes too (the vote was not the new account's).
  void ForgetAccount();

 private:
  void HandleVoteFeedback(const std::string& key);
  void HandleStartFeedback(const ChatMessage& message, const std::string& key);
  void HandleReconnectReply(const ChatMessage& message, const std::string& key, const std::string& ownKey);

  Wiring wiring_;
  bool autobalanceOn_ = false;
  bool autoLaunchOnStart_ = false;
  bool startRequested_ = false;
  bool reconnectPending_ = false;
  bool reconnectAsSpectator_ = false;
  bool reconnectAuthorized_ = false;
  double reconnectDeadline_ = 0.0;
  bool votePromptOpen_ = false;
  double votePromptExpiry_ = 0.0;
  double voteCooldownUntil_ = 0.0;
};

}  // namespace palvestrine
