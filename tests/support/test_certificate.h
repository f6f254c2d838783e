#pragma once
// Certificates for the scripted lobby server, made with OpenSSL in the test
// program (a P-256 key each, made once per program): nothing is read from
// outside the build, and a handshake costs little.

#include <string>

struct ssl_ctx_st;

namespace test {

struct TestCertificate {
  std::string certificatePem;
  std::string keyPem;
  // As the program shows it: SHA-256 of the DER bytes, hex pairs and colons.
  std::string fingerprint;
};

// Self-signed certificates for 127.0.0.1 and localhost that no authority
// vouches for: 0 is the scripted server's own, 1 another (a server whose
// certificate changed).
const TestCertificate& SelfSignedCertificate(int which = 0);

// A test authority and a certificate it signed for 127.0.0.1 and localhost:
// vouched for wherever the authority is trusted (SSL_CERT_FILE naming a file
// that holds AuthorityCertificate().certificatePem).
const TestCertificate& TestAuthorityCertificate();
const TestCertificate& VouchedCertificate();
// Signed by the same authority for lobby.example.org only.
const TestCertificate& VouchedCertificateForAnotherHost();

// A TLS server context showing `certificate`, read from its PEM text: made
// for each connection, no OpenSSL object is shared between threads. The
// caller frees it (SSL_CTX_free).
ssl_ctx_st* NewServerContext(const TestCertificate& certificate);

}  // namespace test
