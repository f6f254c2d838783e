// The trust file's bounds: the fullest file the program writes is one it
// reads back, and a server it cannot write is kept for the run without
// spoiling the file for the others. A file that does not read whole keeps
// what of it reads, never lets a server it may name pass as new, and is
// moved aside, not written over.
#include "lobby/session/server_trust.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/without_file_override.h"
#include "tests/support/write_file.h"

using palvestrine::ServerTrust;
using testing::HasSubstr;

namespace {

// 32 pairs of the digit.
std::string Fingerprint(char digit) {
  std::string text(2, digit);
  for (int i = 1; i < 32; ++i) text += ':' + std::string(2, digit);
  return text;
}

// The longest key there is: a 255-byte host, the largest port; `n` tells
// them apart.
std::string LongestKey(size_t n) {
  std::string host = std::to_string(n) + ".";
  host += std::string(255 - host.size(), 'h');
  return host + ":65535";
}

}  // namespace

TEST(ServerTrust, TheFullestFileItWritesIsOneItReads) {
  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "server_trust.json";
  nlohmann::json servers = nlohmann::json::object();
  for (size_t n = 1; n < ServerTrust::kMaxServers; ++n)
    servers[LongestKey(n)] = {{"certificate_sha256", Fingerprint('A')}, {"without_tls", true}};
  test::WriteFile(file, nlohmann::json{{"servers", servers}}.dump(2));

  ServerTrust trust;
  trust.Load(file);
  ASSERT_EQ(trust.Problem(), "");
  std::string error;
  ASSERT_TRUE(trust.KeepCertificate(LongestKey(ServerTrust::kMaxServers), Fingerprint('B'), error)) << error;
  ASSERT_TRUE(trust.AllowWithoutTls(LongestKey(ServerTrust::kMaxServers), error)) << error;
  EXPECT_LE(test::ReadFile(file).size(), ServerTrust::kMaxFileBytes);

  ServerTrust again;
  again.Load(file);
  EXPECT_EQ(again.Problem(), "");
  ASSERT_NE(again.Find(LongestKey(ServerTrust::kMaxServers)), nullptr);
  EXPECT_EQ(again.Find(LongestKey(ServerTrust::kMaxServers))->fingerprint, Fingerprint('B'));

  // One more is kept for this run only.
  const std::string extra = "extra.example:8200";
  EXPECT_FALSE(again.KeepCertificate(extra, Fingerprint('C'), error));
  EXPECT_THAT(error, HasSubstr("holds 1000 servers already"));
  ASSERT_NE(again.Find(extra), nullptr);
  EXPECT_EQ(again.Find(extra)->fingerprint, Fingerprint('C'));
  EXPECT_THAT(test::ReadFile(file), testing::Not(HasSubstr(extra)));
}

TEST(ServerTrust, AServerTheFileCannotHoldIsKeptForTheRunAndTheFileStaysWritable) {
  const std::string kUnwritable[] = {"caf\xc3\xa9.example:8200",
                                     "bad\xff:8200",
                                     "a\"b:8200",
                                     "a\\b:8200",
                                     "Upper.example:8200",
                                     "a b:8200",
                                     ":8200",
                                     "host:65536",
                                     "host:",
                                     "host",
                                     std::string(256, 'h') + ":1"};
  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "server_trust.json";
  ServerTrust trust;
  trust.Load(file);
  for (const std::string& key : kUnwritable) {
    SCOPED_TRACE(key);
    std::string error;
    EXPECT_FALSE(trust.KeepCertificate(key, Fingerprint('A'), error));
    EXPECT_THAT(error, HasSubstr("cannot be written in the server trust file"));
    ASSERT_NE(trust.Find(key), nullptr);
    // The servers it can hold are still saved.
    EXPECT_TRUE(trust.AllowWithoutTls("good.example:8200", error)) << error;
  }
  ServerTrust again;
  again.Load(file);
  EXPECT_EQ(again.Problem(), "");
  EXPECT_NE(again.Find("good.example:8200"), nullptr);
  for (const std::string& key : kUnwritable) EXPECT_EQ(again.Find(key), nullptr) << key;
}

namespace {

std::string Entry(const std::string& value) { return R"({"certificate_sha256": )" + value + "}"; }
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
// A file of the good server and `more` (raw json members).
std::string WithGood(const std::string& more) {
  return R"({"servers": {"good.example:8200": )" + Entry(Quoted(Fingerprint('A'))) + (more.empty() ? "" : ", ") + more +
         "}}";
}
std::string Numbered(size_t n) {
  const std::string digits = std::to_string(n);
  return "s" + std::string(4 - digits.size(), '0') + digits + ".example:8200";
}
std::string Servers(size_t count) {
  nlohmann::json servers = nlohmann::json::object();
  for (size_t n = 1; n <= count; ++n) servers[Numbered(n)] = {{"certificate_sha256", Fingerprint('A')}};
  return nlohmann::json{{"servers", servers}}.dump();
}
std::string Nested(int depth) {
  return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

}  // namespace

TEST(ServerTrust, AFileThatDoesNotReadWholeKeepsWhatReadsAndIsMovedAsideNeverWrittenOver) {
  struct Case {
    std::string name{};
    std::string bytes{};
    // Found with fingerprint A, and not found.
    std::vector<std::string> trusted{};
    std::vector<std::string> unknown{};
    // In Doubt() and in a Skipped() line; "" when there is to be none.
    std::string doubt{};
    std::string skipped{};
    size_t skippedLines = 0;
    // Besides the bytes: the file's mode, or a folder in its place.
    unsigned mode = 0600;
    bool folder = false;
    bool missing = false;
  };
  const std::string good = "good.example:8200";
  const std::string fine = Entry(Quoted(Fingerprint('A')));
  std::vector<Case> cases = {
      {.name = "no file", .missing = true},
      {.name = "an empty object", .bytes = "{}"},
      {.name = "no servers", .bytes = R"({"servers": {}})"},
      {.name = "zero bytes", .bytes = "", .unknown = {good}, .doubt = "(it is not json)"},
      {.name = "blanks", .bytes = " \n", .unknown = {good}, .doubt = "(it is not json)"},
      {.name = "truncated", .bytes = WithGood("").substr(0, 60), .unknown = {good}, .doubt = "(it is not json)"},
      {.name = "an array", .bytes = "[" + WithGood("") + "]", .unknown = {good}, .doubt = "not a json object"},
      {.name = "a string", .bytes = Quoted("servers"), .unknown = {good}, .doubt = "not a json object"},
      {.name = "servers an array", .bytes = R"({"servers": [)" + fine + "]}", .doubt = "\"servers\" is not an object"},
      {.name = "servers twice",
       .bytes = R"({"servers": {"good.example:8200": )" + fine + R"(}, "servers": {}})",
       .unknown = {good},
       .doubt = "names \"servers\" more than once"},
      {.name = "nested too deep",
       .bytes = WithGood(R"("deep.example:8200": )" + Entry(Nested(15))),
       .unknown = {good},
       .doubt = "nested deeper"},
      {.name = "over 1 MiB",
       .bytes = R"({"pad": ")" + std::string(ServerTrust::kMaxFileBytes, 'x') +
                R"(", "servers": {"good.example:8200": )" + fine + "}}",
       .unknown = {good},
       .doubt = "larger than"},
      {.name = "unreadable", .bytes = WithGood(""), .unknown = {good}, .doubt = "cannot open", .mode = 0},
      {.name = "a folder", .unknown = {good}, .doubt = "not a regular file", .folder = true},
      {.name = "a malformed fingerprint",
       .bytes = WithGood(R"("bad.example:8200": )" + Entry(Quoted("AB:CD"))),
       .trusted = {good},
       .unknown = {"bad.example:8200"},
       .doubt = "1 entry of the server trust file",
       .skipped = "\"bad.example:8200\" is skipped (\"certificate_sha256\" is not a SHA-256 fingerprint"},
      {.name = "a fingerprint in lower case",
       .bytes = WithGood(R"("bad.example:8200": )" + Entry(Quoted(Fingerprint('a')))),
       .trusted = {good},
       .unknown = {"bad.example:8200"},
       .doubt = "1 entry",
       .skipped = "is not a SHA-256 fingerprint"},
      {.name = "a host not ASCII",
       .bytes = WithGood(R"("caf\u00e9.example:8200": )" + fine),
       .trusted = {good},
       .unknown = {"caf\xc3\xa9.example:8200"},
       .doubt = "1 entry",
       .skipped = "\"caf??.example:8200\" is skipped (it is not written as host:port"},
      {.name = "a host in upper case",
       .bytes = WithGood(R"("Upper.example:8200": )" + fine),
       .trusted = {good},
       .unknown = {"upper.example:8200"},
       .doubt = "1 entry",
       .skipped = "not written as host:port"},
      {.name = "a port out of range",
       .bytes = WithGood(R"("big.example:65536": )" + fine),
       .trusted = {good},
       .doubt = "1 entry",
       .skipped = "not written as host:port"},
      {.name = "a server named twice",
       .bytes =
           WithGood(R"("dup.example:8200": )" + fine + R"(, "dup.example:8200": )" + Entry(Quoted(Fingerprint('B')))),
       .trusted = {good},
       .unknown = {"dup.example:8200"},
       .doubt = "1 entry",
       .skipped = "\"dup.example:8200\" is skipped (it is named more than once)"},
      {.name = "a 1 MB host",
       .bytes = WithGood(Quoted(std::string(1000000, 'h') + ":8200") + ": " + fine),
       .trusted = {good},
       .doubt = "1 entry",
       .skipped = "\"" + std::string(64, 'h') + "...\" is skipped (it is not written as host:port"},
      {.name = "a wrong value nested within bounds",
       .bytes = WithGood(R"("deep.example:8200": )" + Entry(Nested(12))),
       .trusted = {good},
       .unknown = {"deep.example:8200"},
       .doubt = "1 entry",
       .skipped = "is not a SHA-256 fingerprint"},
      {.name = "1000 servers", .bytes = Servers(1000), .trusted = {Numbered(1), Numbered(1000)}},
      {.name = "1001 servers",
       .bytes = Servers(1001),
       .trusted = {Numbered(1), Numbered(1000)},
       .unknown = {Numbered(1001)},
       .doubt = "1 entry",
       .skipped = "\"" + Numbered(1001) + "\" is skipped (the file holds at most 1000 servers)"},
  };
  // Every wrong type of every field.
  for (const std::string& value : std::vector<std::string>{"5", "null", "true", "[]", "{}", Quoted("yes")}) {
    cases.push_back({.name = "certificate_sha256 = " + value,
                     .bytes = WithGood(R"("bad.example:8200": )" + Entry(value)),
                     .trusted = {good},
                     .unknown = {"bad.example:8200"},
                     .doubt = "1 entry",
                     .skipped = "\"certificate_sha256\" is not a SHA-256 fingerprint"});
    if (value != "true")
      cases.push_back({.name = "without_tls = " + value,
                       .bytes = WithGood(R"("bad.example:8200": {"without_tls": )" + value + "}"),
                       .trusted = {good},
                       .unknown = {"bad.example:8200"},
                       .doubt = "1 entry",
                       .skipped = "\"without_tls\" is not true or false"});
    if (value != "{}")
      cases.push_back({.name = "an entry = " + value,
                       .bytes = WithGood(R"("bad.example:8200": )" + value),
                       .trusted = {good},
                       .unknown = {"bad.example:8200"},
                       .doubt = "1 entry",
                       .skipped = "\"bad.example:8200\" is skipped (it is not an object)"});
  }
  // Many bad entries: a bounded number of lines says them.
  std::string many;
  for (int n = 0; n < 50; ++n) many += (n ? ", " : "") + Quoted("bad" + std::to_string(n) + ":x") + ": " + fine;
  cases.push_back({.name = "50 bad entries",
                   .bytes = WithGood(many),
                   .trusted = {good},
                   .doubt = "50 entries",
                   .skipped = "30 more entries are skipped",
                   .skippedLines = ServerTrust::kMaxSkippedLines + 1});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::filesystem::path file = dir.path() / "server_trust.json";
    const std::filesystem::path aside = file.string() + ".bad";
    if (c.folder) {
      std::filesystem::create_directories(file / "inside");
    } else if (!c.missing) {
      test::WriteFile(file, c.bytes);
      ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    }

    ServerTrust trust;
    test::RunWithoutFileOverride([&] { trust.Load(file); });
    if (c.mode == 0) {
      ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    }
    for (const std::string& key : c.trusted) {
      ASSERT_NE(trust.Find(key), nullptr) << key;
      EXPECT_EQ(trust.Find(key)->fingerprint, Fingerprint('A')) << key;
    }
    for (const std::string& key : c.unknown) EXPECT_EQ(trust.Find(key), nullptr) << key;
    if (c.doubt.empty()) {
      EXPECT_EQ(trust.Doubt(), "");
    } else {
      EXPECT_THAT(trust.Doubt(), HasSubstr(c.doubt));
    }
    if (c.skipped.empty()) {
      EXPECT_THAT(trust.Skipped(), testing::IsEmpty());
    } else {
      EXPECT_THAT(trust.Skipped(), testing::Contains(HasSubstr(c.skipped)));
      EXPECT_EQ(trust.Skipped().size(), c.skippedLines ? c.skippedLines : 1u);
      for (const std::string& line : trust.Skipped()) EXPECT_LE(line.size(), 400u);
    }

    // A certificate the player accepts: the file as it was lies aside, whole,
    // and the new one holds what read and what is kept now.
    const std::string before = c.folder || c.missing ? "" : test::ReadFile(file);
    const std::string keep = c.trusted.empty() ? "new.example:8200" : c.trusted.front();
    std::string error;
    const bool saved = trust.KeepCertificate(keep, Fingerprint('B'), error);
    ASSERT_NE(trust.Find(keep), nullptr);
    EXPECT_EQ(trust.Find(keep)->fingerprint, Fingerprint('B'));
    if (c.folder) {
      EXPECT_FALSE(saved);
      EXPECT_THAT(error, HasSubstr("could not be moved aside"));
      EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));
      EXPECT_FALSE(std::filesystem::exists(aside));
      continue;
    }
    ASSERT_TRUE(saved) << error;
    if (c.doubt.empty()) {
      EXPECT_FALSE(std::filesystem::exists(aside));
      EXPECT_EQ(trust.KeptAside(), "");
    } else {
      EXPECT_EQ(trust.KeptAside(), aside.string());
      EXPECT_EQ(test::ReadFile(aside), before);
      EXPECT_THAT(trust.Problem(), HasSubstr("is kept as " + aside.string()));
    }
    ServerTrust again;
    again.Load(file);
    EXPECT_EQ(again.Problem(), "");
    EXPECT_THAT(again.Skipped(), testing::IsEmpty());
    ASSERT_NE(again.Find(keep), nullptr);
    EXPECT_EQ(again.Find(keep)->fingerprint, Fingerprint('B'));
    for (const std::string& key : c.trusted)
      if (key != keep) {
        EXPECT_NE(again.Find(key), nullptr) << key;
      }
    for (const std::string& key : c.unknown) EXPECT_EQ(again.Find(key), nullptr) << key;
    // While the copy lies aside, a server it may name is still not new.
    if (c.doubt.empty()) {
      EXPECT_EQ(again.Doubt(), "");
    } else {
      EXPECT_THAT(again.Doubt(), HasSubstr("kept aside as " + aside.string()));
    }
  }
}

TEST(ServerTrust, ACopyAlreadyAsideIsNeverReplaced) {
  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "server_trust.json";
  test::WriteFile(file.string() + ".bad", "the first copy");
  test::WriteFile(file, "not json");
  ServerTrust trust;
  trust.Load(file);
  EXPECT_THAT(trust.Doubt(), HasSubstr("it is not json"));
  std::string error;
  ASSERT_TRUE(trust.KeepCertificate("new.example:8200", Fingerprint('B'), error)) << error;
  EXPECT_EQ(trust.KeptAside(), file.string() + ".bad.2");
  EXPECT_EQ(test::ReadFile(file.string() + ".bad"), "the first copy");
  EXPECT_EQ(test::ReadFile(file.string() + ".bad.2"), "not json");
  // Later saves of the run write the new file alone.
  ASSERT_TRUE(trust.KeepCertificate("other.example:8200", Fingerprint('C'), error)) << error;
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".bad.3"));
  ServerTrust again;
  again.Load(file);
  EXPECT_NE(again.Find("new.example:8200"), nullptr);
  EXPECT_NE(again.Find("other.example:8200"), nullptr);
}
