#pragma once
// Mirror addresses: every request to a mirror (its listing, a map, an engine
// archive) is built here, so none carries a doubled slash and a query the
// mirror's address holds ("?token=abc") stays at the end of each; the one
// rule for which addresses are fetched at all (http and https, the scheme
// compared without case); and the one rule of where an address's user name
// and password lie, by which an address is split before any request is
// built and shown without them.

#include <string>

namespace palvestrine {

// The scheme of an absolute address, lower-cased ("http" of "HTTP://h/");
// "" when there is none.
std::string UrlScheme(const std::string& url);

// True for http and https addresses (the scheme in any case): anything else
// (a file, an option) never reaches a tool.
bool IsWebAddress(const std::string& url);
// True for https addresses alone.
bool IsSecureWebAddress(const std::string& url);

// `url`'s query with its '?' ("?token=abc"); "" when it has none. A
// fragment ("#top") is never part of it.
std::string UrlQuery(const std::string& url);
// `url` without its query and fragment.
std::string WithoutQuery(const std::string& url);

// `url` without the slashes that end its path (never those of "scheme://"),
// its query kept.
std::string MirrorBase(const std::string& url);
// The mirror's folder: MirrorBase without the query, what the addresses of
// its files begin with.
std::string MirrorFolder(const std::string& url);

// `base`'s path and `path` joined by exactly one '/' (the slashes that end
// the one and begin the other become one), then `base`'s query. An empty
// `path` gives the base's folder ("http://m/maps/?token=abc"), as a listing
// is asked for.
std::string JoinMirrorUrl(const std::string& base, const std::string& path);

// What of an address may be a credential, and so is never shown: everything
// written between "://" and the last '@' of the address, with that '@'.
// Length 0 when there is none. When that span holds a '/', '?' or '#', the
// address is ambiguous (a web browser reads the first of them as the end of
// the host, this rule the last '@'): MirrorAddress refuses it.
struct UrlCredentialSpan {
  size_t start = 0;
  size_t length = 0;
};
UrlCredentialSpan FindUrlCredentials(const std::string& url);
// A URL as it may be shown or logged: its credential taken out.
std::string RedactUrl(const std::string& url);

// A user name and password, percent-escapes decoded.
struct AddressCredential {
  std::string user;
  std::string password;
  bool present = false;  // the address named a user or a password (even empty ones)
};
// Why the credential cannot be sent as a web login (a ':' in the user name,
// a control character), or "".
std::string CredentialProblem(const AddressCredential& credential);

// A mirror address as the player wrote it, split once: requests are built
// from `url`, which is also all that is shown or logged of it; the
// credential reaches only the tool or library that asks the mirror, through
// its private channel. `problem`, when not empty, says in plain words why
// the address cannot be used as written (and how to write it), and nothing
// asks that mirror: among them an '@' after a '/', '?' or '#' of the
// address, which would read one host for this program and another for
// curl, a browser and the standard (an '@' in the password is fine).
struct MirrorAddress {
  MirrorAddress() = default;
  // Not explicit: wherever an address is asked for, the text as written is
  // split by this one rule.
  MirrorAddress(const std::string& written);

  std::string url;
  AddressCredential credential;
  std::string problem;

  // "the map mirror address cannot be used as written: " and the problem,
  // for the mirror `which` names ("map mirror").
  std::string UnusableText(const std::string& which) const;
};

}  // namespace palvestrine
