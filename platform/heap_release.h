#pragma once
// How the C library's heap hands large blocks back to the system.

namespace platform {

// Blocks of a few MiB and more (map textures, texture stores, unpacked map
// files) get pages of their own, returned to the system when freed. The C
// library otherwise raises that bound to the largest block freed so far and
// serves later large blocks from its heaps, one per thread, which keep what
// was freed: every map shown would then stay resident.
void ReturnLargeBlocksWhenFreed();

}  // namespace platform
