#pragma once
// The account's judgement of a connection before any credential crosses it,
// as SSH judges a host: the certificate a server shows the first time is
// kept (ServerTrust, its file), and a later one that differs stops the login
// until the player accepts it; a certificate that an authority on this
// system vouches for, for that host, is accepted as well. A server without
// TLS is logged in to only with the player's leave, kept for that server
// unless it showed a certificate before (then it holds for one login).

#include <string>
#include <vector>

#include "lobby/session/server_trust.h"
#include "lobby/session/tls_client.h"

namespace palvestrine {

class ConnectionTrust {
 public:
  enum class Verdict {
    Kept,               // TLS, the certificate kept for the server
    Vouched,            // TLS, vouched for by an authority (kept from now on)
    FirstMeeting,       // TLS, a server never met: its certificate is kept now
    Unverified,         // TLS, a server the unread trust file may name: refused
    Changed,            // TLS, a certificate other than the one kept: refused
    WithoutTls,         // no TLS and no leave for it: refused
    WithoutTlsAllowed,  // no TLS, with the player's leave
  };
  // What the Login page says of the last connection.
  struct Note {
    Verdict verdict = Verdict::Kept;
    // The server, as the trust file names it.
    std::string server;
    // The certificate shown, and for Changed the one kept before.
    std::string fingerprint;
    std::string kept;
    // TLS's protocol and cipher; without TLS, why not.
    std::string protocol;
    std::string withoutTlsReason;
    // Without TLS: the server showed a certificate before.
    bool hadTls = false;
    // The trust file could not be read or written.
    std::string fileProblem;
    // Unverified, or without TLS for a server not found: why it may have
    // been met before all the same.
    std::string doubt;
  };

  // Judges the connection to `server` (ServerTrust::Key); nullptr: the
  // connection said nothing of its security, judged as without TLS. A
  // certificate met the first time, or vouched for, is kept; a server not
  // found in a trust file that did not read whole is asked about instead, as
  // it may be one met before.
  Verdict Judge(const std::string& server, const ConnectionSecurity* security);
  // The connection judged last was refused: its lines are not read, even
  // once the player answered (the answer is for the next connection).
  bool Refused() const { return refused_; }
  // The last refusal's question is no longer asked: another connection
  // was opened, which is judged anew.
  void Withdraw() { asking_ = false; }
  bool Noted() const { return noted_; }
  // What reading the trust file skipped, said once: the lines since the
  // last call.
  std::vector<std::string> TakeFileNotes();
  const Note& LastNote() const { return note_; }
  // The questions the last refusal asks, for `server` (the one chosen now),
  // until they are answered or withdrawn.
  bool AsksAboutCertificate(const std::string& server) const;
  bool AsksAboutTls(const std::string& server) const;
  // The player's answers to them: the certificate shown is kept, or the
  // server may be logged in to without TLS; false (with the reason in the
  // note) when the trust file could not be saved. Each answers only its own
  // question, asked for `server`: false, and nothing kept, otherwise.
  bool AcceptCertificate(const std::string& server);
  bool AllowWithoutTls(const std::string& server);
  // The player allowed `server` to go without TLS.
  bool AllowedWithoutTls(const std::string& server) const;
  // Where an answer moved the unread trust file aside; empty if none did.
  const std::string& KeptAside() const { return Store().KeptAside(); }

 private:
  // The trust file, read when first needed.
  ServerTrust& Store() const;

  mutable ServerTrust store_;
  mutable bool loaded_ = false;
  bool notesTaken_ = false;
  bool refused_ = false;
  bool noted_ = false;
  // The last refusal's question is open: neither answered nor withdrawn.
  bool asking_ = false;
  // A leave to go without TLS given to a server that showed a certificate
  // before: for the next connection to it only, never kept.
  std::string leaveOnce_;
  Note note_;
};

}  // namespace palvestrine
