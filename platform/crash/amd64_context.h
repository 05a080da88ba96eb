#pragma once

#include <sys/user.h>
#include <ucontext.h>

#include <cstdint>

// The registers of a thread as a Minidump AMD64 context record
// (minidump::kContextAmd64Size bytes, cleared first): control, integer and
// segment registers, and the floating-point save area when it is known.
namespace platform {

// From the machine context a signal handler receives.
void FillContextFromSignal(const ucontext_t& context, uint8_t* record);

// From what ptrace reads of a stopped thread; `floating_point` may be null.
void FillContextFromPtrace(const user_regs_struct& registers, const user_fpregs_struct* floating_point,
                           uint8_t* record);

// Only the instruction pointer, when nothing else is known.
void FillContextFromAddress(uint64_t instruction_address, uint8_t* record);

}  // namespace platform
