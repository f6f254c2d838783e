#include "lobby/downloads/mirror_url.h"

#include "framework/core/ascii_text.h"

namespace palvestrine {

std::string MirrorBase(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t keep = scheme == std::string::npos ? 0 : scheme + 3;
  size_t end = url.size();
  while (end > keep && url[end - 1] == '/') --end;
  return url.substr(0, end);
}

std::string JoinMirrorUrl(const std::string& base, const std::string& path) {
  std::string url = MirrorBase(base);
  if (url.empty() || url.back() != '/') url += '/';  // "scheme://" has its slash already
  const size_t start = path.find_first_not_of('/');
  return start == std::string::npos ? url : url + path.substr(start);
}

bool IsWebAddress(const std::string& url) { return StartsWith(url, "http://") || StartsWith(url, "https://"); }

}  // namespace palvestrine
