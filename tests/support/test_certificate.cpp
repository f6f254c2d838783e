/*
 * Makes X.509 certificates in memory and turns them into PEM text and a fingerprint. Make does the
 * building and signing, and the public accessors keep its results in function-local statics, so
 * the references they return last until the program exits. The vouched certificates call Authority
 * first, since its key signs them. NewServerContext works from the text alone, parsing fresh
 * OpenSSL objects on every call.
 */
#include "tests/support/test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace test {
namespace {

// Owns both OpenSSL pointers, and a copy would free them twice, so instances stay behind a
// unique_ptr.
struct Made {
  TestCertificate text;
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  ~Made() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
};

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  Check(extension && X509_add_ext(certificate, extension, -1) == 1, "extension");
  // X509_add_ext stores a duplicate, so this one is still ours to free.
  X509_EXTENSION_free(extension);
}

std::string Pem(const std::function<int(BIO*)>& write) {
  BIO* bio = BIO_new(BIO_s_mem());
  Check(bio && write(bio) == 1, "PEM");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // The data pointer leads into the BIO's own buffer, so the text is copied out by length before
  // BIO_free.
  std::string text(data, static_cast<size_t>(size));
  BIO_free(bio);
  return text;
}

// The names a server certificate is for.
constexpr const char* kLoopbackNames = "IP:127.0.0.1,DNS:localhost";

// A certificate named `name` for the servers `names` (none: an authority);
// signed by `issuer` (itself when none).
void Make(Made& made, const char* name, long serial, const Made* issuer, const char* names) {
  made.key = EVP_EC_gen("P-256");
  made.certificate = X509_new();
  Check(made.key && made.certificate, "key");
  X509* c = made.certificate;
  // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  // Valid from an hour ago, so a clock slightly behind still accepts it, until 3650 days from now.
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 3600L * 24 * 3650);
  X509_set_pubkey(c, made.key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(c), "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name),
                             -1, -1, 0);
  // Without an issuer the certificate names itself as issuer, and below its own key signs it.
  X509* issuerCertificate = issuer ? issuer->certificate : c;
  X509_set_issuer_name(c, X509_get_subject_name(issuerCertificate));
  if (!names) {
    AddExtension(c, issuerCertificate, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(c, issuerCertificate, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(c, issuerCertificate, NID_subject_alt_name, names);
  }
  // The signature covers the names, dates, key and extensions, so it comes after they are set.
  // X509_sign returns the signature's length, hence the test for more than zero.
  Check(X509_sign(c, issuer ? issuer->key : made.key, EVP_sha256()) > 0, "signature");
  made.text.certificatePem = Pem([&](BIO* bio) { return PEM_write_bio_X509(bio, c); });
  made.text.keyPem =
      Pem([&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, made.key, nullptr, nullptr, 0, nullptr, nullptr); });
  // Worked out here as "openssl x509 -fingerprint -sha256" does, apart from
  // the program's own code.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  Check(X509_digest(c, EVP_sha256(), digest, &size) == 1, "digest");
  for (unsigned int i = 0; i < size; ++i) {
    char pair[4];
    // The last byte gets no colon: 32 digest bytes give 32 pairs and 31 colons, 95 characters. The
    // buffer holds two digits, a colon and the terminator.
    std::snprintf(pair, sizeof pair, i + 1 < size ? "%02X:" : "%02X", digest[i]);
    made.text.fingerprint += pair;
  }
}

const Made& Authority() {
  static const std::unique_ptr<Made> made = [] {
    auto m = std::make_unique<Made>();
    Make(*m, "Marvolund test authority", 1, nullptr, nullptr);
    return m;
  }();
  return *made;
}

}  // namespace

// The first call makes both, whichever is asked for, and any nonzero value picks the second. They
// share a name but have separate keys and serials, so their fingerprints differ.
const TestCertificate& SelfSignedCertificate(int which) {
  static const std::unique_ptr<Made> made[2] = {std::make_unique<Made>(), std::make_unique<Made>()};
  static const bool ready = [] {
    Make(*made[0], "127.0.0.1", 10, nullptr, kLoopbackNames);
    Make(*made[1], "127.0.0.1", 11, nullptr, kLoopbackNames);
    return true;
  }();
  (void)ready;
  return made[which == 0 ? 0 : 1]->text;
}

const TestCertificate& TestAuthorityCertificate() { return Authority().text; }

const TestCertificate& VouchedCertificate() {
  static const std::unique_ptr<Made> made = [] {
    auto m = std::make_unique<Made>();
    Make(*m, "127.0.0.1", 20, &Authority(), kLoopbackNames);
    return m;
  }();
  return made->text;
}

const TestCertificate& VouchedCertificateForAnotherHost() {
  static const std::unique_ptr<Made> made = [] {
    auto m = std::make_unique<Made>();
    Make(*m, "lobby.example.org", 21, &Authority(), "DNS:lobby.example.org");
    return m;
  }();
  return made->text;
}

SSL_CTX* NewServerContext(const TestCertificate& certificate) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  BIO* pem = BIO_new_mem_buf(certificate.certificatePem.data(), static_cast<int>(certificate.certificatePem.size()));
  X509* x509 = PEM_read_bio_X509(pem, nullptr, nullptr, nullptr);
  BIO_free(pem);
  pem = BIO_new_mem_buf(certificate.keyPem.data(), static_cast<int>(certificate.keyPem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(pem, nullptr, nullptr, nullptr);
  BIO_free(pem);
  const bool ok = context && x509 && key && SSL_CTX_use_certificate(context, x509) == 1 &&
                  SSL_CTX_use_PrivateKey(context, key) == 1;
  // A context takes its own references to the certificate and key, so these are released whether
  // or not loading worked.
  X509_free(x509);
  EVP_PKEY_free(key);
  if (!ok) throw std::runtime_error("the fake lobby server's certificate cannot be used");
  return context;
}

}  // namespace test
