/*
 * Writes a thread's registers into a Minidump AMD64 context record through Record setters at fixed
 * byte offsets. The signal and ptrace paths both gather the sixteen integer registers in record
 * order and six segment selectors, then share PutCommon. When a floating-point area exists they
 * also call PutFloatingPoint. The flags word is written last and says which register groups were
 * filled. FillContextFromAddress sets only the instruction pointer and the control flag.
 */
#include "platform/crash/amd64_context.h"

#include "platform/crash/dump_file.h"
#include "platform/crash/minidump_format.h"

namespace platform {
namespace {

namespace md = minidump;

constexpr uint32_t kControl = 0x1, kInteger = 0x2, kSegments = 0x4, kFloatingPoint = 0x8;
constexpr uint32_t kMxcsrOffset = 52;
constexpr uint32_t kSegmentsOffset = 56;  // cs, ds, es, fs, gs, ss: 16 bits each
constexpr uint32_t kFlagsOffset = 68;
constexpr uint32_t kIntegerOffset = 120;  // rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8 .. r15
constexpr uint32_t kFloatSaveOffset = 256;
constexpr uint32_t kFloatSaveBytes = 512;
constexpr uint32_t kFloatSaveMxcsrOffset = 24;

struct IntegerRegisters {
  uint64_t values[16];
};

void PutCommon(Record& context, const IntegerRegisters& integers, uint64_t rip, uint32_t flags,
               const uint16_t (&segments)[6]) {
  for (int i = 0; i < 6; ++i) context.U16(kSegmentsOffset + 2 * i, segments[i]);
  context.U32(kFlagsOffset, flags);
  for (int i = 0; i < 16; ++i) context.U64(kIntegerOffset + 8 * i, integers.values[i]);
  context.U64(md::kContextRipOffset, rip);
}

void PutFloatingPoint(Record& context, const void* save_area) {
  // The processor's 512-byte save area has the same layout as the record's.
  context.Put(kFloatSaveOffset, save_area, kFloatSaveBytes);
  const auto* bytes = static_cast<const uint8_t*>(save_area);
  uint32_t mxcsr = 0;
  // Reads MXCSR from four little-endian bytes at offset 24 of the save area, highest byte first:
  // bytes 80 1F 00 00 give 0x1F80.
  for (int i = 3; i >= 0; --i) mxcsr = (mxcsr << 8) | bytes[kFloatSaveMxcsrOffset + i];
  context.U32(kMxcsrOffset, mxcsr);
}

}  // namespace

void FillContextFromSignal(const ucontext_t& machine, uint8_t* record) {
  Record context(record, md::kContextAmd64Size);
  const greg_t* r = machine.uc_mcontext.gregs;
  auto value = [r](int index) { return static_cast<uint64_t>(r[index]); };
  uint64_t packed = value(REG_CSGSFS);  // cs, gs, fs, ss from the low bits up
  // The record order is cs, ds, es, fs, gs, ss. So fs comes from bits 32 and up, gs from bits 16
  // and up, and ss from bits 48 and up; ds and es are not in the signal context and stay 0.
  const uint16_t segments[6] = {static_cast<uint16_t>(packed), 0, 0, static_cast<uint16_t>(packed >> 32),
                                static_cast<uint16_t>(packed >> 16), static_cast<uint16_t>(packed >> 48)};
  // PutCommon writes values[i] at offset 120 + 8 * i, so this initialiser order must match the
  // record's register order, not the registers' numbering.
  const IntegerRegisters integers = {{value(REG_RAX), value(REG_RCX), value(REG_RDX), value(REG_RBX),
                                      value(REG_RSP), value(REG_RBP), value(REG_RSI), value(REG_RDI),
                                      value(REG_R8), value(REG_R9), value(REG_R10), value(REG_R11),
                                      value(REG_R12), value(REG_R13), value(REG_R14), value(REG_R15)}};
  PutCommon(context, integers, value(REG_RIP), static_cast<uint32_t>(value(REG_EFL)), segments);
  uint32_t flags = md::kContextAmd64 | kControl | kInteger | kSegments;
  // The signal context may carry no floating-point area; the flag is then left off so readers
  // ignore that part of the record.
  if (machine.uc_mcontext.fpregs != nullptr) {
    PutFloatingPoint(context, machine.uc_mcontext.fpregs);
    flags |= kFloatingPoint;
  }
  // The flags are written after every group is filled, so they always describe exactly what this
  // call stored.
  context.U32(md::kContextFlagsOffset, flags);
}

void FillContextFromPtrace(const user_regs_struct& r, const user_fpregs_struct* floating_point, uint8_t* record) {
  Record context(record, md::kContextAmd64Size);
  const uint16_t segments[6] = {static_cast<uint16_t>(r.cs), static_cast<uint16_t>(r.ds),
                                static_cast<uint16_t>(r.es), static_cast<uint16_t>(r.fs),
                                static_cast<uint16_t>(r.gs), static_cast<uint16_t>(r.ss)};
  const IntegerRegisters integers = {{r.rax, r.rcx, r.rdx, r.rbx, r.rsp, r.rbp, r.rsi, r.rdi, r.r8, r.r9, r.r10,
                                      r.r11, r.r12, r.r13, r.r14, r.r15}};
  PutCommon(context, integers, r.rip, static_cast<uint32_t>(r.eflags), segments);
  uint32_t flags = md::kContextAmd64 | kControl | kInteger | kSegments;
  if (floating_point != nullptr) {
    PutFloatingPoint(context, floating_point);
    flags |= kFloatingPoint;
  }
  context.U32(md::kContextFlagsOffset, flags);
}

void FillContextFromAddress(uint64_t instruction_address, uint8_t* record) {
  Record context(record, md::kContextAmd64Size);
  context.U64(md::kContextRipOffset, instruction_address);
  context.U32(md::kContextFlagsOffset, md::kContextAmd64 | kControl);
}

}  // namespace platform
