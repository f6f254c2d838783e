#pragma once
// What pr-downloader reads of a rapid repository decides where it writes: a
// package's hash becomes the file name packages/<hash>.sdp, a repository's
// address the folder of its package list. A list that would lead it out of
// its run's folder ("../../..") is refused before pr-downloader is run on it
// and after it has run, before anything of the run is kept.

#include <filesystem>
#include <string>

namespace palvestrine {

// Why the repository lists below `rapidFolder` (a run's "rapid" folder) may
// not be given to pr-downloader or kept, in plain words that name the
// repository and the line; empty when every list may. A list is refused for
// a package hash that is no package hash, a repository address that is no
// plain web address or has "." or ".." for a part, more text than the
// program reads of a list; the folder for a link in it or more files than
// are looked at.
std::string RapidListsProblem(const std::filesystem::path& rapidFolder);

}  // namespace palvestrine
