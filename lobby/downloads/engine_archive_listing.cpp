#include "lobby/downloads/engine_archive_listing.h"

#include <algorithm>
#include <string_view>

#include "lobby/downloads/command_runner.h"
#include "lobby/downloads/content_folders.h"
#include "lobby/downloads/seven_zip_listing.h"

namespace palvestrine {
namespace fs = std::filesystem;
namespace {

// A listing longer than this (millions of entries) is refused unread.
constexpr uint64_t kMaxListingBytes = 64ull << 20;

// The entry names (and for 7-Zip the total size) of an archive, listed by
// the tool that will unpack it.
bool ListArchive(const std::vector<std::string>& command, bool sevenZip, std::vector<std::string>& names,
                 std::vector<std::string>& links, uintmax_t& total, std::string& problem) {
  const CommandResult listed = RunCommandCapture(command, {}, kToolTimeLimitSeconds);
  if (!listed.Succeeded()) {
    problem = "the archive cannot be listed";
    return false;
  }
  ReadArchiveListing(listed.output, sevenZip, names, links, total);
  return true;
}

// Why a tar archive's verbose listing makes it unfit to unpack (a special
// file, or more than kMaxUnpackedEngineBytes in all); empty when it is fine.
std::string TarListingSizeProblem(const std::string& tool, const fs::path& archive) {
  CommandRun run;
  run.arguments = {CommandPathText(tool), "--numeric-owner", "-tvf", CommandPathText(archive)};
  run.timeLimitSeconds = kToolTimeLimitSeconds;
  run.maxBytes = kMaxListingBytes;
  run.sizeCapText = "the listing is too long";
  const CommandResult listed = RunCommand(run);
  if (listed.ending == CommandEnding::TooLarge) return "the archive lists too many entries";
  if (!listed.Succeeded()) return "the archive cannot be listed";
  uintmax_t total = 0;
  std::string problem;
  if (!SumTarListing(listed.output, kMaxUnpackedEngineBytes, total, problem)) return problem;
  return {};
}

// Why an entry of `names` is refused: its name, or a link of the same
// archive it would be placed through (the link would take it wherever it
// points; GNU tar guards against this itself). Empty when none is.
std::string EntriesProblem(const std::vector<std::string>& names, const std::vector<std::string>& links) {
  for (const std::string& name : names) {
    std::string problem = EngineEntryNameProblem(name);
    for (const std::string& link : links) {
      if (problem.empty() && name.size() > link.size() && name.compare(0, link.size(), link) == 0 &&
          name[link.size()] == '/')
        problem = "entry " + name + " goes through the link " + link;
    }
    if (!problem.empty()) return problem;
  }
  return {};
}

}  // namespace

std::string EngineEntryNameProblem(const std::string& name) {
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "control characters in an entry name";
  }
  if (name.find('\\') != std::string::npos) return "a backslash in entry " + name;
  if (name[0] == '/' || (name.size() >= 2 && name[1] == ':')) return "absolute entry " + name;
  size_t start = 0;
  for (;;) {
    const size_t end = name.find('/', start);
    if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
      return "entry " + name + " climbs out of the folder";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

void ReadArchiveListing(const std::string& text, bool sevenZip, std::vector<std::string>& names,
                        std::vector<std::string>& links, uintmax_t& total) {
  if (sevenZip) {
    const std::vector<SevenZipListedEntry> entries = ReadSevenZipListing(text);
    for (const SevenZipListedEntry& entry : entries) {
      if (!entry.named) continue;
      names.push_back(entry.path);
      if (entry.link) links.push_back(entry.path);
    }
    const uintmax_t listed = SevenZipListedTotal(entries);
    // Saturating: sizes that add up past the type must not wrap below the cap.
    total = listed > UINTMAX_MAX - total ? UINTMAX_MAX : total + listed;
    return;
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (!line.empty()) names.push_back(line);
  }
}

bool SumTarListing(const std::string& listing, uintmax_t maxTotal, uintmax_t& total, std::string& problem) {
  total = 0;
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    const std::string_view line = std::string_view(listing).substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    // "-rw-r--r-- 0/0 1234 2024-01-01 12:00 name": type and mode, owner,
    // size, then the date, the time and the name.
    const char type = line[0];
    if (type != '-' && type != 'd' && type != 'l' && type != 'h') {
      problem = "special file in the listing";
      return false;
    }
    size_t field = line.find(' ');
    for (int skip = 0; skip < 2 && field != std::string_view::npos; ++skip) {
      field = line.find_first_not_of(' ', field);
      if (skip == 0 && field != std::string_view::npos) field = line.find(' ', field);
    }
    if (field == std::string_view::npos) {
      problem = "the listing cannot be read";
      return false;
    }
    uintmax_t size = 0;
    size_t digits = 0;
    for (size_t i = field; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits) {
      if (size > (maxTotal + 1) / 10) {
        size = maxTotal + 1;
        break;
      }
      size = size * 10 + static_cast<uintmax_t>(line[i] - '0');
    }
    if (digits == 0) {
      problem = "the listing cannot be read";
      return false;
    }
    total += std::min(size, maxTotal + 1);
    if (total > maxTotal) {
      problem = "the unpacked archive would be too large";
      return false;
    }
  }
  return true;
}

std::string EngineArchiveListingProblem(const std::string& tool, const fs::path& archive, bool tar) {
  std::vector<std::string> names;
  std::vector<std::string> links;
  uintmax_t total = 0;
  std::string problem;
  const std::vector<std::string> listing =
      tar ? std::vector<std::string>{CommandPathText(tool), "-tf", CommandPathText(archive)}
          : std::vector<std::string>{CommandPathText(tool), "l", "-slt", CommandPathText(archive)};
  if (!ListArchive(listing, !tar, names, links, total, problem)) return problem;
  problem = EntriesProblem(names, links);
  if (problem.empty() && total > kMaxUnpackedEngineBytes) problem = "the unpacked archive would be too large";
  if (problem.empty() && tar) problem = TarListingSizeProblem(tool, archive);
  return problem;
}

}  // namespace palvestrine
