/*
 * Sorts autohost replies into rejected edits, reconnect answers, vote news and start news by
 * searching for fixed phrases. Callers must pass keys already in lower case without blanks or
 * punctuation, since the phrases are written that way and nothing here converts the text. Where a
 * text fits two results, the order of the tests decides; the classifiers answer None when nothing
 * fits.
 */
#include "lobby/session/autohost_phrases.h"

#include <initializer_list>

namespace palvestrine {
namespace {

bool ContainsAny(const std::string& key, std::initializer_list<const char*> phrases) {
  for (const char* phrase : phrases) {
    if (key.find(phrase) != std::string::npos) return true;
  }
  return false;
}

// The name must stand directly between the two parts, as in "playerbobhasalreadybeenaddedingame"
// for "bob", so the same news about another player does not match.
bool ContainsAlreadyAdded(const std::string& key, const std::string& own) {
  for (const char* who : {"player", "user"}) {
    for (const char* when : {"hasalreadybeenaddedingame", "hasalreadybeenaddedatstart"}) {
      if (key.find(who + own + when) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace

// Needs both a refusal and a subject: "cannotchangeteam" matches, "cannotchangemap" does not.
bool IsRejectedEditKey(const std::string& key) {
  return ContainsAny(key, {"unabletoset", "unabletochange", "cannotset", "cantset", "cannotchange", "cantchange",
                           "denied", "notallowed"}) &&
         ContainsAny(key, {"team", "ally", "playerid", "teamid", "allyteam", "autobalance", "autobalancing"});
}

ReconnectReply ClassifyReconnectReply(const std::string& key, const std::string& ownKey, bool asSpectator) {
  // An empty name would reduce the searches below to bare words such as "added" and match news
  // about anyone.
  if (!ownKey.empty()) {
    const bool alreadyAdded = ContainsAlreadyAdded(key, ownKey);
    // Only a spectator gets this answer; for a player the same text falls through to Authorized.
    if (asSpectator && alreadyAdded) return ReconnectReply::AlreadyAdded;
    if (alreadyAdded || key.find("addingplayer" + ownKey) != std::string::npos ||
        key.find("addinguser" + ownKey) != std::string::npos || key.find(ownKey + "added") != std::string::npos ||
        key.find(ownKey + "joined") != std::string::npos) {
      return ReconnectReply::Authorized;
    }
  }
  if (ContainsAny(key, {"unabletoaddin", "unabletofindplayer", "ambiguouscommand", "didntsendscriptpassword",
                        "invalidingameid"})) {
    return ReconnectReply::Refused;
  }
  return ReconnectReply::None;
}

VoteFeedback ClassifyVoteFeedback(const std::string& key) {
  // Every phrase below contains "vote" or "poll", so this is just an early exit; a new phrase
  // without either word would never be reached.
  if (!ContainsAny(key, {"vote", "poll"})) return VoteFeedback::None;
  if (ContainsAny(key, {"votefinished", "voteended", "votecancel", "voteexpired", "votepassed", "votefailed",
                        "votedenied", "pollfinished", "pollended"})) {
    return VoteFeedback::Closes;
  }
  if (ContainsAny(key, {"votey", "voten", "voteyes", "voteno", "youcanvote", "castyourvote", "voteinprogress",
                        "newvote", "pollstarted"})) {
    return VoteFeedback::Opens;
  }
  return VoteFeedback::None;
}

StartFeedback ClassifyStartFeedback(const std::string& key) {
  // Refusals go first because a text can hold both kinds: "autolaunchcancellednotenoughplayers"
  // also contains "autolaunch" but must not count as a start.
  if (ContainsAny(key, {"notenoughplayer", "notenoughuser", "minimumplayer", "cannotstart", "cantstart",
                        "unabletostart", "startcancel", "startaborted", "startdenied", "refusingtostart"})) {
    return StartFeedback::Refused;
  }
  if (ContainsAny(key, {"gamestarts", "gamestarted", "gameisstarting", "startinggame", "launchinggame", "launchedgame",
                        "autolaunch"})) {
    return StartFeedback::Started;
  }
  return StartFeedback::None;
}

}  // namespace palvestrine
