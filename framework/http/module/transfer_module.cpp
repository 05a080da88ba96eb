// The transfer module (framework/http/transfer_calls.h): the only part of the
// program linked with the transfer library. It hands out the library's calls
// and holds no state of its own.
#include <curl/curl.h>

#include "framework/http/transfer_calls.h"

namespace {

// Each wrapper forwards to one library call unchanged, so the table can hold plain pointers of
// fixed types.
CURL* EasyInit() { return curl_easy_init(); }
void EasyCleanup(CURL* handle) { curl_easy_cleanup(handle); }
CURLcode EasyPerform(CURL* handle) { return curl_easy_perform(handle); }

// The library's option call is variadic, so one wrapper per value type passes the value with the
// type the caller chose for that option.
CURLcode SetLong(CURL* handle, CURLoption option, long value) { return curl_easy_setopt(handle, option, value); }

CURLcode SetOffset(CURL* handle, CURLoption option, curl_off_t value) {
  return curl_easy_setopt(handle, option, value);
}

CURLcode SetPointer(CURL* handle, CURLoption option, const void* value) {
  return curl_easy_setopt(handle, option, value);
}

CURLcode SetWriteFunction(CURL* handle, curl_write_callback function) {
  return curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, function);
}

CURLcode SetProgressFunction(CURL* handle, curl_xferinfo_callback function) {
  return curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, function);
}

CURLcode GetLong(CURL* handle, CURLINFO info, long* value) { return curl_easy_getinfo(handle, info, value); }

curl_slist* SlistAppend(curl_slist* list, const char* line) { return curl_slist_append(list, line); }
void SlistFreeAll(curl_slist* list) { curl_slist_free_all(list); }

// The members follow the declaration order of TransferCallTable. The leading size lets the loader
// reject a module built with another layout.
constexpr korlan_vexa::TransferCallTable kCalls = {
    sizeof(korlan_vexa::TransferCallTable),
    EasyInit,
    EasyCleanup,
    EasyPerform,
    SetLong,
    SetOffset,
    SetPointer,
    SetWriteFunction,
    SetProgressFunction,
    GetLong,
    SlistAppend,
    SlistFreeAll,
};

}  // namespace

// C linkage keeps the name unmangled, so it is found by the string kTransferCallsExport. Default
// visibility exports it. The table is a constant of the module and stays valid while the module is
// loaded.
extern "C" __attribute__((visibility("default"))) const korlan_vexa::TransferCallTable* orbweld_transfer_calls() {
  return &kCalls;
}
