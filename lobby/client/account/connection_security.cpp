// The security of each connection, judged before the greeting can send a
// credential, and the player's answers to the Login page's questions.

#include "framework/core/ascii_text.h"
#include "lobby/client/account/account.h"
#include "lobby/session/lobby_connection.h"

namespace palvestrine {

namespace {

using Verdict = ConnectionTrust::Verdict;

// The Log page's account of the judgement.
std::string Judgement(const ConnectionTrust::Note& note, const std::string& file) {
  // Built before the switch for all verdicts, but the two without TLS leave it unused: Judge sets
  // note.protocol only when a certificate was shown.
  const std::string tls = "TLS (" + note.protocol + "): ";
  switch (note.verdict) {
    case Verdict::Kept:
      return tls + "the certificate of " + note.server + " is the one kept (SHA-256 " + note.fingerprint + ")";
    case Verdict::Vouched:
      return tls + "an authority on this system vouches for the certificate of " + note.server + " (SHA-256 " +
             note.fingerprint + "); it is kept";
    case Verdict::FirstMeeting:
      return tls + "first connection to " + note.server + "; its certificate (SHA-256 " + note.fingerprint +
             ") is kept in " + file;
    case Verdict::Unverified:
      return tls + note.server + " is not in the trust file, but " + note.doubt +
             ", so it may be one met before: its certificate (SHA-256 " + note.fingerprint +
             ") is not taken without the player's word; the password was not sent";
    case Verdict::Changed:
      return tls + "the certificate of " + note.server + " has changed: SHA-256 " + note.fingerprint + ", where " +
             note.kept + " was kept; the password was not sent";
    case Verdict::WithoutTls:
      return "no TLS from " + note.server + ": " + note.withoutTlsReason +
             (note.hadTls ? " (it showed a certificate before)" : "") + "; the password was not sent";
    case Verdict::WithoutTlsAllowed:
      return "no TLS from " + note.server + ": " + note.withoutTlsReason +
             "; logging in without it, as you allowed for this server: the password's digest crosses the network "
             "unprotected";
  }
  return "";
}

}  // namespace

// Names the server chosen in the settings now, not the one last connected to. Once the player
// picks another server, this key no longer matches the one in the note, so neither question of the
// last refusal can be answered for the wrong server.
std::string Account::TrustKey() const {
  return ServerTrust::Key(wiring_.settings->server_host, wiring_.settings->server_port);
}

// Has ConnectionTrust judge the connection, logs the result, and on a refusal sets problem_, tells
// the player and disconnects. A null security is judged as a connection without TLS, so it passes
// only with a leave. Judge must run first: the note and Refused read below describe the judgement
// it has just made.
void Account::JudgeConnection(const ConnectionSecurity* security) {
  // The server the connection was opened for, whatever is chosen since.
  const std::string server = security ? ServerTrust::Key(security->host, security->port) : AsciiLower(connectedServer_);
  const Verdict verdict = trust_.Judge(server, security);
  const ConnectionTrust::Note& note = trust_.LastNote();
  for (const std::string& skipped : trust_.TakeFileNotes()) wiring_.services->Log(skipped);
  wiring_.services->Log(Judgement(note, ServerTrustFilePath().string()));
  // A failed save does not refuse the connection. A certificate met for the first time that could
  // not be written still passes as FirstMeeting, and the reason is logged here.
  if (!note.fileProblem.empty()) wiring_.services->Log(note.fileProblem);
  if (!trust_.Refused()) return;
  struct Refusal {
    const char* problem;
    const char* title;
    std::string text;
  };
  // Three verdicts refuse, and two are tested by name, so the last branch stands for WithoutTls. A
  // further refusing verdict needs its own branch, or the player would be told that TLS is
  // missing.
  const Refusal refusal =
      verdict == Verdict::Changed
          ? Refusal{"the server's certificate has changed: not logged in", "Certificate changed",
                    "The certificate of " + note.server +
                        " is not the one kept, so the password was not sent. The Login page shows both: accept the "
                        "new one there only if you trust it."}
      : verdict == Verdict::Unverified
          ? Refusal{"the server trust file could not be read: not logged in", "Certificate not checked",
                    "The server trust file could not be read, so the certificate of " + note.server +
                        " could not be checked and the password was not sent. The Login page says why: accept "
                        "the certificate there only if you trust it."}
          : Refusal{"the server offers no TLS: not logged in", "No TLS",
                    note.server +
                        " offers no TLS, so the password was not sent. Say on the Login page whether to log in "
                        "without it."};
  problem_ = refusal.problem;
  // The notification points to the Login page, so a player already there gets none.
  if (wiring_.services->ShownPage() != LobbyTab::Login) wiring_.services->Notify(3, refusal.title, refusal.text, 15000);
  // Trying again meets the same: the player answers on the Login page.
  EndReconnect();
  wiring_.session->connected = false;
  wiring_.connection->Disconnect();
}

bool Account::MayAcceptCertificate() const { return trust_.AsksAboutCertificate(TrustKey()); }

bool Account::MayLoginWithoutTls() const { return trust_.AsksAboutTls(TrustKey()); }

// Does nothing unless the open question is about a certificate of the server chosen now.
void Account::AcceptNewCertificate() {
  if (!MayAcceptCertificate()) return;
  // A reference, not a copy: when saving fails, AcceptCertificate writes the reason into this same
  // note, and the log line below reads it after the call.
  const ConnectionTrust::Note& note = trust_.LastNote();
  const bool kept = trust_.AcceptCertificate(TrustKey());
  wiring_.services->Log("the new certificate of " + note.server + " (SHA-256 " + note.fingerprint + ") is accepted" +
                        (kept ? " and kept in " + ServerTrustFilePath().string() : "; " + note.fileProblem));
  if (kept && !trust_.KeptAside().empty())
    wiring_.services->Log("the server trust file that could not be read is kept as " + trust_.KeptAside());
  // The refused connection stays refused, so the answer takes a new one, which is judged afresh:
  // the certificate just kept then comes out as Kept, while a different one that nobody vouches
  // for is refused as Changed.
  Connect();
}

// The same steps for a server without TLS: check that the question is still open, record the
// leave, then connect.
void Account::LoginWithoutTls() {
  if (!MayLoginWithoutTls()) return;
  const ConnectionTrust::Note& note = trust_.LastNote();
  const bool kept = trust_.AllowWithoutTls(TrustKey());
  wiring_.services->Log("logging in to " + note.server + " without TLS is allowed" +
                        (kept ? " and kept in " + ServerTrustFilePath().string() : "; " + note.fileProblem));
  if (kept && !trust_.KeptAside().empty())
    wiring_.services->Log("the server trust file that could not be read is kept as " + trust_.KeptAside());
  // The leave has to be recorded before this, because Judge looks for it when the new connection
  // is judged.
  Connect();
}

}  // namespace palvestrine
