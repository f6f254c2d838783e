#pragma once
// TLS over the lobby connection, with OpenSSL working in memory: the
// connection thread hands it the bytes the socket received and writes out
// the bytes it makes, so the socket stays the platform's and the same code
// reads a stream however its records are cut. The handshake never stops on
// the server's certificate: who to trust is the account's decision, made on
// the fingerprint and on whether an authority on this system vouches for the
// certificate and the host (ConnectionSecurity).

#include <memory>
#include <string>
#include <string_view>

namespace palvestrine {

// What the connection's security came to, told with its Connected event.
struct ConnectionSecurity {
  // The server as the connection was asked for it.
  std::string host;
  int port = 0;
  bool tls = false;
  // The server certificate's SHA-256 fingerprint, as upper-case hex pairs
  // joined by colons (as "openssl x509 -fingerprint -sha256" prints it).
  std::string fingerprint;
  // An authority this system trusts vouches for the certificate and for the
  // host it was asked for.
  bool vouched = false;
  // The protocol version and cipher ("TLSv1.3 TLS_AES_256_GCM_SHA384").
  std::string protocol;
  // Without TLS: why ("the server answered STLS with: FAILED ...").
  std::string withoutTlsReason;
};

class TlsClient {
 public:
  // A client for `host` (the name or address typed): the name the server
  // is asked for and the certificate must carry. Failed() tells when
  // OpenSSL could not set it up.
  explicit TlsClient(const std::string& host);
  ~TlsClient();
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  enum class Step { Done, NeedBytes, Failed };
  // Goes on with the handshake on what was fed so far; its bytes to send
  // are in the outgoing ones.
  Step Handshake();
  // Bytes received from the server.
  void Feed(std::string_view bytes);
  // Bytes to write to the server (emptied).
  std::string TakeOutgoing();
  bool HasOutgoing() const;

  enum class Read { Open, Closed, Failed };
  // Appends all the text that the bytes fed so far hold to `text`. Closed:
  // the server ended TLS (what came before it is in `text`).
  Read ReadText(std::string& text);
  // Encrypts `text` into the outgoing bytes; false on failure.
  bool WriteText(std::string_view text);

  // Why the last step failed, in plain words with OpenSSL's reason.
  const std::string& Error() const { return error_; }
  // After the handshake.
  ConnectionSecurity Security() const;

 private:
  struct State;
  // The failure of the last call (SSL_get_error's `kind`), said as `what`
  // and OpenSSL's reason.
  void NoteFailure(const char* what, int kind);

  std::unique_ptr<State> state_;
  std::string error_;
};

// The SHA-256 fingerprint of a certificate's DER bytes, as ConnectionSecurity
// says it.
std::string CertificateFingerprint(std::string_view der);

// Whether `text` is written as a fingerprint is: 32 upper-case hex pairs
// joined by colons.
bool IsCertificateFingerprint(std::string_view text);

}  // namespace palvestrine
