#pragma once
// How the C library's heap hands memory back to the system.

namespace platform {

// Blocks of a few MiB and more (map textures, texture stores, unpacked map
// files) get pages of their own, returned to the system when freed. The C
// library otherwise raises that bound to the largest block freed so far and
// serves later large blocks from its heaps, one per thread, which keep what
// was freed: every map shown would then stay resident.
// Smaller blocks stay in the heaps, and a heap gives its free top back only
// once it passes a few tens of MiB: the GL driver frees and allocates again
// every frame, and a heap cut back at each free (a system call, with a TLB
// shoot-down on every CPU) costs the turns after a battle's selection tens
// of ms. Called once at start, before any thread.
void SetHeapReturnPolicy();

}  // namespace platform
