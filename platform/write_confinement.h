#pragma once
// Keeping a child program's writes inside one folder (Landlock): it and all
// it starts may still read what they could, but create, change, rename and
// delete files only beneath that folder, whatever paths they are given.

namespace platform {

// Whether this system can confine a program's writes (a kernel with
// Landlock, not switched off).
bool CanConfineWrites();

// Confines the calling process from now on, and every program it runs, to
// writing beneath the folder open at `folderFd` (opened with O_PATH is
// enough), and to /dev/null. Returns 0, or the errno of what failed. Only system calls: it
// runs in a child forked from a threaded process, just before its exec.
int ConfineWritesToFolder(int folderFd);

}  // namespace platform
