#pragma once
// Identity of the calling thread as the operating system sees it.

namespace platform {

// The operating system's id of the calling thread (not of the process).
unsigned long CurrentThreadId();

}  // namespace platform
