#pragma once
// What the user and the room's autohost are talking about: autobalance, the
// start request, the reconnect authorisation and the vote prompt.

namespace palvestrine {

struct AutohostTalk {
  // The autohost reported autobalance on.
  bool autobalanceOn = false;
  // Copy of the setting: a confirmed start launches the engine.
  bool autoLaunchOnStart = false;
  // A start request went to the autohost; its confirmation is awaited.
  bool startRequested = false;
  // A game-reconnect request awaits the autohost's answer (as a spectator),
  // until the deadline; authorised allows one local launch.
  bool spadsAuthPending = false;
  bool spadsAuthAsSpectator = false;
  bool spadsAuthorized = false;
  double spadsAuthDeadline = 0.0;
  // The vote prompt shows until its expiry; no new one before the cool-down.
  bool votePromptOpen = false;
  double votePromptExpiry = 0.0;
  double voteCooldownUntil = 0.0;

  // Ends the reconnect request; `authorized` allows one launch.
  void EndReconnectRequest(bool authorized);
  // Out of the room: autobalance, the requests and the vote prompt end (the
  // vote cool-down and the setting copy stay).
  void Reset();
};

}  // namespace palvestrine
