#pragma once

#include <curl/curl.h>

#include <cstdint>

namespace korlan_vexa {

// The transfer library's calls that a request needs, handed out by the small
// module of our own that alone links it (module/transfer_module.cpp, the file
// kTransferModuleFileName beside the executable). The program links neither
// the library nor the module: the library and everything it brings (TLS,
// Kerberos, LDAP, SSH, ...) are loaded and relocated the first time a request
// is performed, on the runner's worker, instead of before the program starts.
// The library's variadic option calls are split by the type of their value.
struct TransferCallTable {
  uint32_t size;  // sizeof(TransferCallTable) as the module was built
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL* handle);
  CURLcode (*easy_perform)(CURL* handle);
  CURLcode (*setopt_long)(CURL* handle, CURLoption option, long value);
  CURLcode (*setopt_offset)(CURL* handle, CURLoption option, curl_off_t value);
  CURLcode (*setopt_pointer)(CURL* handle, CURLoption option, const void* value);
  CURLcode (*setopt_write_function)(CURL* handle, curl_write_callback function);
  CURLcode (*setopt_progress_function)(CURL* handle, curl_xferinfo_callback function);
  CURLcode (*getinfo_long)(CURL* handle, CURLINFO info, long* value);
  curl_slist* (*slist_append)(curl_slist* list, const char* line);
  void (*slist_free_all)(curl_slist* list);
};

// The module's file beside the executable, and its one export: a function
// without arguments that returns the calls.
inline constexpr const char kTransferModuleFileName[] = "orbweld-http.so";
inline constexpr const char kTransferCallsExport[] = "orbweld_transfer_calls";
using TransferCallTableFunction = const TransferCallTable* (*)();

// The calls, the module loaded on the first call (any thread; later calls
// wait for the first). A process that links the module itself (the tests and
// their tools) has its export already and loads nothing. Null, with one log
// line, when the module cannot be loaded or does not match this program.
const TransferCallTable* TransferCalls();

}  // namespace korlan_vexa
