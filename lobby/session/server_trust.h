#pragma once
// What the player trusts of each lobby server met (its host, lower-cased, and
// port): the SHA-256 fingerprint of the certificate it showed the first time,
// or the one the player accepted since, and whether the player allowed
// logging in to it without TLS. Kept in server_trust.json in the config
// folder, replaced whole at every change, owner-only.
//
// The file is the player's and may be edited. An entry that does not read is
// skipped (Skipped() says which and why) and the others are used; a file that
// cannot be used at all is said in Problem(). Either way the file may have
// named servers this run does not know, so Doubt() says why a server not
// found is not one met the first time. Such a file is never written over: the
// first save moves it aside (KeepBrokenJsonFile's "<file>.bad"), and while a
// copy lies there the doubt stays, as it may name servers the new file lacks.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace palvestrine {

class ServerTrust {
 public:
  struct Server {
    // Empty: no certificate met or accepted yet.
    std::string fingerprint;
    bool withoutTls = false;
  };
  static constexpr size_t kMaxFileBytes = size_t{1} << 20;
  // As many servers as the file can hold at their longest (an entry takes
  // under 500 bytes), so a file this program writes is one it reads.
  static constexpr size_t kMaxServers = 1000;
  // Skipped entries are each said up to this many; the rest are counted.
  static constexpr size_t kMaxSkippedLines = 20;

  // The file's servers; a missing file holds none.
  void Load(const std::filesystem::path& file);
  // The key of a server: its host lower-cased, ':' and the port.
  static std::string Key(const std::string& host, int port);
  // Nullptr for a server never met.
  const Server* Find(const std::string& key) const;
  // Keeps the certificate, or the player's leave to log in without TLS, and
  // saves the file; false (`error` says why) when it could not be saved:
  // the change then holds for this run.
  bool KeepCertificate(const std::string& key, const std::string& fingerprint, std::string& error);
  bool AllowWithoutTls(const std::string& key, std::string& error);
  // Why the file could not be used; empty when it could (or is missing).
  const std::string& Problem() const { return problem_; }
  // Why a server not found may still have been met before; empty when the
  // file was read whole.
  const std::string& Doubt() const { return doubt_; }
  // One line for each entry skipped by Load, with its reason.
  const std::vector<std::string>& Skipped() const { return skipped_; }
  // Where the file was moved aside by a save of this run; empty if it was not.
  const std::string& KeptAside() const { return keptAside_; }
  const std::filesystem::path& File() const { return file_; }

 private:
  // Changes the server's entry and saves; one the file cannot hold (an
  // address it cannot write, one past kMaxServers) is kept for this run.
  bool Keep(const std::string& key, const std::function<void(Server&)>& change, std::string& error);
  bool Save(std::string& error);

  std::filesystem::path file_;
  // What the file holds, and what it cannot.
  std::map<std::string, Server> servers_;
  std::map<std::string, Server> runOnly_;
  std::string problem_;
  std::string doubt_;
  std::vector<std::string> skipped_;
  // The file as read cannot be written over: it is moved aside first.
  bool moveAside_ = false;
  std::string keptAside_;
};

std::filesystem::path ServerTrustFilePath();

}  // namespace palvestrine
