#pragma once

// Gives the heap's free pages back to the system. The allocator keeps what a
// phase freed for later use, so that a process that once held a large
// document stays that large; after such a phase this brings the resident
// memory down to what is still in use. It walks every arena of the
// process: a few milliseconds, not for a loop.
namespace platform {

void ReturnFreeMemory();

}  // namespace platform
