/*
 * Splits and joins mirror addresses by plain text search. MirrorAddress separates the login from
 * the written address and records in `problem` why such an address cannot be used; the folder and
 * query helpers let JoinMirrorUrl place a path between the two. Callers must look at `problem`
 * before using an address.
 */
#include "lobby/downloads/mirror_url.h"

#include "framework/core/ascii_text.h"
#include "lobby/downloads/download_text.h"

namespace palvestrine {
namespace {

// The slashes that end `url`'s path taken off (never those of "scheme://").
std::string WithoutEndingSlashes(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t keep = scheme == std::string::npos ? 0 : scheme + 3;
  size_t end = url.size();
  while (end > keep && url[end - 1] == '/') --end;
  return url.substr(0, end);
}

}  // namespace

std::string UrlScheme(const std::string& url) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos || url.find_first_of("/?#") < colon) return {};
  return AsciiLower(url.substr(0, colon));
}

bool IsWebAddress(const std::string& url) {
  const std::string scheme = UrlScheme(url);
  return scheme == "http" || scheme == "https";
}

bool IsSecureWebAddress(const std::string& url) { return UrlScheme(url) == "https"; }

std::string UrlQuery(const std::string& url) {
  // The fragment goes first, so a '?' after a '#' does not start a query. The result keeps its own
  // '?', ready to be appended.
  const std::string address = url.substr(0, url.find('#'));
  const size_t question = address.find('?');
  return question == std::string::npos ? std::string() : address.substr(question);
}

std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

std::string MirrorBase(const std::string& url) { return MirrorFolder(url) + UrlQuery(url); }

std::string MirrorFolder(const std::string& url) { return WithoutEndingSlashes(WithoutQuery(url)); }

std::string JoinMirrorUrl(const std::string& base, const std::string& path) {
  std::string url = MirrorFolder(base);
  if (url.empty() || url.back() != '/') url += '/';  // "scheme://" has its slash already
  // Leading slashes of the path are dropped so that the join has just one. An empty path gives the
  // folder with its ending '/', the listing's address.
  const size_t start = path.find_first_not_of('/');
  if (start != std::string::npos) url += path.substr(start);
  return url + UrlQuery(base);
}

UrlCredentialSpan FindUrlCredentials(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  const size_t start = scheme + 3;
  const size_t at = url.rfind('@');
  if (at == std::string::npos || at < start) return {};
  return {start, at + 1 - start};
}

std::string RedactUrl(const std::string& url) {
  const UrlCredentialSpan credentials = FindUrlCredentials(url);
  if (credentials.length == 0) return url;
  return url.substr(0, credentials.start) + url.substr(credentials.start + credentials.length);
}

namespace {

bool HoldsControlByte(const std::string& text) {
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as control bytes
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// Where the host of such an address ends, the standard reads at the first
// '/', '?' or '#', this program's credential at the last '@': neither may
// guess which the player meant.
constexpr const char* kAmbiguousAt =
    "it is unclear which host it names: an '@' comes after a '/', '?' or '#'; write an '@' of the path or query "
    "as %40, and a '/', '?' or '#' of the user name or password as %2F, %3F or %23";

}  // namespace

std::string CredentialProblem(const AddressCredential& credential) {
  // The user name is already decoded here, so a "%3A" is caught too. Basic authentication splits
  // at the first ':', which would move the rest of the name into the password.
  if (credential.user.find(':') != std::string::npos) return "its user name holds a ':', which no web login can carry";
  if (HoldsControlByte(credential.user) || HoldsControlByte(credential.password))
    return "its user name or password holds a control character (a line break, a tab, %00-%1F)";
  return {};
}

MirrorAddress::MirrorAddress(const std::string& written) {
  UrlCredentialSpan span = FindUrlCredentials(written);
  const bool scheme = written.find("://") != std::string::npos;
  // Without a scheme the address cannot be used, yet what stands before an
  // '@' may still be a password: it is never shown either.
  if (!scheme && written.rfind('@') != std::string::npos) span = {0, written.rfind('@') + 1};
  url = written;
  // An address without a login leaves `problem` empty even when it has no scheme; IsWebAddress has
  // to catch that.
  if (span.length == 0) return;
  url.erase(span.start, span.length);
  // Without the '@'; the user name ends at the first ':'.
  const std::string userInfo = written.substr(span.start, span.length - 1);
  const size_t colon = userInfo.find(':');
  // Split first, decoded second, so an encoded ':' does not move the border between user name and
  // password.
  credential.user = DecodePercentEscapes(userInfo.substr(0, colon));
  if (colon != std::string::npos) credential.password = DecodePercentEscapes(userInfo.substr(colon + 1));
  credential.present = true;
  const size_t host = span.start + span.length;
  if (host == written.size() || written.find_first_of("/?#", host) == host)
    problem = "it names no host after the '@' that ends its user name and password";
  else if (!scheme)
    problem = "it does not begin with http:// or https://";
  else if (userInfo.find_first_of("/?#") != std::string::npos)
    problem = kAmbiguousAt;
  else
    problem = CredentialProblem(credential);
}

// Quotes neither the address nor the login, only the reason, so a password does not reach the log
// through it.
std::string MirrorAddress::UnusableText(const std::string& which) const {
  return "the " + which + " address cannot be used as written: " + problem;
}

}  // namespace palvestrine
