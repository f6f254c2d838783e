/*
 * Runs a TLS client between two memory buffers and never touches a socket. The caller passes
 * received bytes to Feed, then calls Handshake until it is Done, and afterwards ReadText and
 * WriteText. These steps can leave bytes to send, so TakeOutgoing belongs after each of them. The
 * OpenSSL error queue belongs to the thread, so it is cleared before a call whose result
 * SSL_get_error will judge.
 */
#include "lobby/session/tls_client.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>

#include "platform/socket.h"

namespace palvestrine {

struct TlsClient::State {
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  // Owned by `ssl`.
  BIO* received = nullptr;
  BIO* outgoing = nullptr;

  // SSL_free also frees the two buffers once SSL_set_bio has handed them over. Both calls accept
  // null, so a setup that stopped halfway is released here too.
  ~State() {
    SSL_free(ssl);
    SSL_CTX_free(context);
  }
};

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// OpenSSL's reason for the oldest error queued on this thread, or `fallback`.
std::string QueuedReason(const char* fallback) {
  const unsigned long code = ERR_get_error();
  // Drops the later errors as well, so they can't be blamed on the next failure.
  ERR_clear_error();
  if (code == 0) return fallback;
  const char* reason = ERR_reason_error_string(code);
  if (reason) return reason;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace

TlsClient::TlsClient(const std::string& host) : state_(std::make_unique<State>()) {
  ERR_clear_error();
  State& s = *state_;
  s.context = SSL_CTX_new(TLS_client_method());
  if (!s.context) {
    NoteFailure("TLS could not be set up", SSL_ERROR_SSL);
    return;
  }
  SSL_CTX_set_min_proto_version(s.context, TLS1_2_VERSION);
  // The system's authorities: a certificate one of them vouches for the host
  // needs no pin. Without them every server is judged by its pin alone.
  SSL_CTX_set_default_verify_paths(s.context);
  // The handshake goes on whatever the certificate: the account decides.
  SSL_CTX_set_verify(s.context, SSL_VERIFY_NONE, nullptr);
  s.ssl = SSL_new(s.context);
  s.received = BIO_new(BIO_s_mem());
  s.outgoing = BIO_new(BIO_s_mem());
  if (!s.ssl || !s.received || !s.outgoing) {
    // The buffers don't belong to the SSL object yet, so they are freed here and cleared; State's
    // destructor leaves them alone.
    BIO_free(s.received);
    BIO_free(s.outgoing);
    s.received = s.outgoing = nullptr;
    NoteFailure("TLS could not be set up", SSL_ERROR_SSL);
    return;
  }
  // An empty buffer means "more bytes to come", never the end of the stream.
  BIO_set_mem_eof_return(s.received, -1);
  SSL_set_bio(s.ssl, s.received, s.outgoing);
  SSL_set_connect_state(s.ssl);
  if (host.empty()) return;
  // Server name indication carries host names only, so an address is just checked against the
  // certificate's IP entries. A name is both sent to the server and checked.
  if (platform::IsNumericIpAddress(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(s.ssl), host.c_str());
  } else {
    SSL_set_tlsext_host_name(s.ssl, host.c_str());
    SSL_set1_host(s.ssl, host.c_str());
  }
}

TlsClient::~TlsClient() = default;

void TlsClient::NoteFailure(const char* what, int kind) {
  // A failure of the system's with nothing queued: the bytes stopped.
  const std::string reason =
      kind == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 ? "the connection broke off" : QueuedReason("no reason given");
  error_ = std::string(what) + " (" + reason + ")";
}

TlsClient::Step TlsClient::Handshake() {
  if (!state_->ssl) return Step::Failed;
  // SSL_get_error also looks at the thread's error queue; a leftover error would turn a plain wait
  // for bytes into a failure.
  ERR_clear_error();
  const int result = SSL_do_handshake(state_->ssl);
  if (result == 1) return Step::Done;
  const int kind = SSL_get_error(state_->ssl, result);
  // Not an error: send the outgoing bytes, feed the reply and call again.
  if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) return Step::NeedBytes;
  NoteFailure("the TLS handshake failed", kind);
  return Step::Failed;
}

void TlsClient::Feed(std::string_view bytes) {
  while (state_->received && !bytes.empty()) {
    // BIO_write takes an int length, so larger input goes in by pieces.
    const int chunk = static_cast<int>(std::min<size_t>(bytes.size(), INT_MAX));
    const int written = BIO_write(state_->received, bytes.data(), chunk);
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

bool TlsClient::HasOutgoing() const { return state_->outgoing && BIO_ctrl_pending(state_->outgoing) > 0; }

std::string TlsClient::TakeOutgoing() {
  std::string bytes;
  if (!state_->outgoing) return bytes;
  bytes.resize(BIO_ctrl_pending(state_->outgoing));
  size_t taken = 0;
  while (taken < bytes.size()) {
    const int n = BIO_read(state_->outgoing, bytes.data() + taken,
                           static_cast<int>(std::min<size_t>(bytes.size() - taken, INT_MAX)));
    if (n <= 0) break;
    taken += static_cast<size_t>(n);
  }
  // Cuts off what was sized but not read, so no zero bytes are sent.
  bytes.resize(taken);
  return bytes;
}

TlsClient::Read TlsClient::ReadText(std::string& text) {
  if (!state_->ssl) return Read::Failed;
  char chunk[16384];
  // Fed bytes may hold several records, so reading goes on until OpenSSL asks for more.
  for (;;) {
    ERR_clear_error();
    const int n = SSL_read(state_->ssl, chunk, sizeof chunk);
    if (n > 0) {
      text.append(chunk, static_cast<size_t>(n));
      continue;
    }
    const int kind = SSL_get_error(state_->ssl, n);
    // A socket that ends without a TLS close also looks like this, because the empty buffer only
    // asks for more; the caller must notice the socket's end itself.
    if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) return Read::Open;
    if (kind == SSL_ERROR_ZERO_RETURN) return Read::Closed;
    NoteFailure("the server's TLS stream could not be read", kind);
    return Read::Failed;
  }
}

// Call only after the handshake is done: a wait for the server's bytes counts as failure here.
// Empty text succeeds without a call to SSL_write.
bool TlsClient::WriteText(std::string_view text) {
  if (!state_->ssl) return false;
  while (!text.empty()) {
    ERR_clear_error();
    const int chunk = static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
    const int n = SSL_write(state_->ssl, text.data(), chunk);
    if (n <= 0) {
      NoteFailure("TLS could not encrypt a line", SSL_get_error(state_->ssl, n));
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Fills in only what the TLS session knows; host, port and withoutTlsReason keep their defaults.
ConnectionSecurity TlsClient::Security() const {
  ConnectionSecurity security;
  if (!state_->ssl) return security;
  security.tls = true;
  security.protocol = std::string(SSL_get_version(state_->ssl)) + " " + SSL_get_cipher_name(state_->ssl);
  X509* certificate = SSL_get1_peer_certificate(state_->ssl);
  if (!certificate) return security;
  // With a null pointer i2d_X509 allocates the buffer itself, so it is released with OPENSSL_free
  // below.
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate, &der);
  if (length > 0) {
    security.fingerprint =
        CertificateFingerprint(std::string_view(reinterpret_cast<const char*>(der), static_cast<size_t>(length)));
    // The result is also X509_V_OK when the server showed no certificate, so it is read only once
    // one is at hand. SSL_VERIFY_NONE lets the handshake go on but still records the result.
    security.vouched = SSL_get_verify_result(state_->ssl) == X509_V_OK;
  }
  OPENSSL_free(der);
  X509_free(certificate);
  return security;
}

std::string CertificateFingerprint(std::string_view der) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // The empty text returned on failure doesn't pass IsCertificateFingerprint.
  if (EVP_Digest(der.data(), der.size(), digest, &size, EVP_sha256(), nullptr) != 1) return "";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    if (i > 0) text += ':';
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

bool IsCertificateFingerprint(std::string_view text) {
  // 32 pairs of two digits and 31 colons make 95 characters.
  if (text.size() != 32 * 3 - 1) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Every third character, from index 2 on, must be a colon. Lower-case digits are refused, so a
    // fingerprint has one spelling and can be compared as text.
    if (i % 3 == 2 ? c != ':' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace palvestrine
