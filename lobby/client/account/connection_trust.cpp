/*
 * Sorts a connection into a verdict by comparing what it showed with the trust file's entry for
 * the server, and records the result in one note. A refusal opens a question, which
 * AcceptCertificate or AllowWithoutTls closes if it is still open and concerns the same server. An
 * answer changes what the next Judge finds; refused_ stays as it was until then.
 */
#include "lobby/client/account/connection_trust.h"

#include <utility>

namespace palvestrine {

ServerTrust& ConnectionTrust::Store() const {
  if (!loaded_) {
    store_.Load(ServerTrustFilePath());
    loaded_ = true;
  }
  return store_;
}

ConnectionTrust::Verdict ConnectionTrust::Judge(const std::string& server, const ConnectionSecurity* security) {
  ServerTrust& store = Store();
  const ServerTrust::Server* known = store.Find(server);
  note_ = Note{};
  noted_ = true;
  // Spent by whichever connection is judged next: a leave given for one server is gone if another
  // is judged first.
  const std::string leaveOnce = std::exchange(leaveOnce_, {});
  note_.server = server;
  note_.fileProblem = store.Problem();
  if (!known) note_.doubt = store.Doubt();
  if (known) note_.kept = known->fingerprint;
  std::string error;
  if (!security || !security->tls || security->fingerprint.empty()) {
    note_.withoutTlsReason = !security       ? "the connection did not say"
                             : security->tls ? "the server showed no certificate"
                                             : security->withoutTlsReason;
    note_.hadTls = known && !known->fingerprint.empty();
    // A server that showed a certificate and now offers no TLS may be one
    // whose TLS is being kept away: a leave holds for that one login only.
    // So for one the unread file may have named.
    const bool leave = note_.hadTls || !note_.doubt.empty() ? leaveOnce == server : known && known->withoutTls;
    note_.verdict = leave ? Verdict::WithoutTlsAllowed : Verdict::WithoutTls;
  } else {
    note_.fingerprint = security->fingerprint;
    note_.protocol = security->protocol;
    if (known && known->fingerprint == security->fingerprint) {
      note_.verdict = Verdict::Kept;
    } else if (security->vouched) {
      // Tested before the doubt and the kept fingerprint, so a vouched certificate passes even
      // where it differs from the one kept, and is handed to the store in its place.
      note_.verdict = Verdict::Vouched;
      if (!store.KeepCertificate(server, security->fingerprint, error)) note_.fileProblem = error;
    } else if (!note_.doubt.empty()) {
      note_.verdict = Verdict::Unverified;
    } else if (!known || known->fingerprint.empty()) {
      // Also reached by a server that has an entry but no fingerprint in it.
      note_.verdict = Verdict::FirstMeeting;
      if (!store.KeepCertificate(server, security->fingerprint, error)) note_.fileProblem = error;
    } else {
      note_.verdict = Verdict::Changed;
    }
  }
  refused_ =
      note_.verdict == Verdict::Changed || note_.verdict == Verdict::Unverified || note_.verdict == Verdict::WithoutTls;
  asking_ = refused_;
  return note_.verdict;
}

bool ConnectionTrust::AsksAboutCertificate(const std::string& server) const {
  return asking_ && (note_.verdict == Verdict::Changed || note_.verdict == Verdict::Unverified) &&
         note_.server == server;
}

bool ConnectionTrust::AsksAboutTls(const std::string& server) const {
  return asking_ && note_.verdict == Verdict::WithoutTls && note_.server == server;
}

bool ConnectionTrust::AcceptCertificate(const std::string& server) {
  if (!AsksAboutCertificate(server)) return false;
  std::string error;
  const bool saved = Store().KeepCertificate(note_.server, note_.fingerprint, error);
  if (!saved) note_.fileProblem = error;
  // Closed even when saving failed, so a second answer to the same refusal returns false at the
  // top.
  asking_ = false;
  return saved;
}

bool ConnectionTrust::AllowWithoutTls(const std::string& server) {
  if (!AsksAboutTls(server)) return false;
  if (note_.hadTls || !note_.doubt.empty()) {
    // Held in memory for the next judgement; nothing is written to the trust file, and the answer
    // still counts as given.
    leaveOnce_ = note_.server;
    asking_ = false;
    return true;
  }
  std::string error;
  const bool saved = Store().AllowWithoutTls(note_.server, error);
  if (!saved) note_.fileProblem = error;
  asking_ = false;
  return saved;
}

std::vector<std::string> ConnectionTrust::TakeFileNotes() {
  // The skipped lines are handed out once, so a reconnect does not log them again.
  if (notesTaken_) return {};
  notesTaken_ = true;
  return Store().Skipped();
}

bool ConnectionTrust::AllowedWithoutTls(const std::string& server) const {
  const ServerTrust::Server* known = Store().Find(server);
  return known && known->withoutTls;
}

}  // namespace palvestrine
