#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/http/http_req.h"
#include "framework/http/http_res.h"
#include "framework/threading/lifetime_token.h"

namespace korlan_vexa::http_util {

// Front functions of the process's HTTP runner. Call them on the UI thread
// (builds with thread checks abort on any other; PostJsonFromAnyThread is the
// exception). The completion callable runs later on that same thread, from
// its message loop, and is called only for a request that was accepted
// (id > 0); it is destroyed on that thread too (http_worker.h says when not).

// Every request names the largest answer it takes (`max_answer_bytes`, the
// response body's bytes): a longer one fails the request as
// http_req::SetAnswerLimit says, so that no server decides how much memory or
// disk a request takes.

// POSTs `body` (JSON) to `url` with a Referer line and the JSON content type,
// collecting the answer in the result's body. The request id, or 0 when the
// request is refused (an empty url, body or callable, or no runner).
int32_t post_json(const std::string& url, const std::string& body, size_t max_answer_bytes, http_callback on_done);

// GETs `url` into the file `output_path` (UTF-8), which is replaced only
// once the transfer has ended with error 0 (see http_req::WriteToFile); the
// result's body stays empty. -1 for an empty url (nothing is done
// then), otherwise the request id, or 0 when the request is refused (an empty
// path or callable, a file that cannot be opened, or no runner).
int32_t download(const std::string& url, const std::string& output_path, size_t max_answer_bytes,
                 http_callback on_done);

// The same, with the completion tied to `owner` (a member of the object
// the callable captures): when the object is gone by the time the answer is
// back, the callable is destroyed without being called. See
// framework/threading/lifetime_token.h.
int32_t post_json(const std::string& url, const std::string& body, size_t max_answer_bytes, http_callback on_done,
                  const framework::LifetimeToken& owner);
int32_t download(const std::string& url, const std::string& output_path, size_t max_answer_bytes, http_callback on_done,
                 const framework::LifetimeToken& owner);

// From any thread: POSTs `body` (JSON) to `url` as post_json does, through the
// process's runner, with no completion: nobody waits for the answer, and its
// outcome is only logged. The runner must already have been started on the UI
// thread (this never starts it). The request id, or 0 when the request is
// refused (an empty url or body, no runner, or a stopped one). For the crash
// report, which leaves from the crash hand-off's thread.
int32_t PostJsonFromAnyThread(const std::string& url, const std::string& body, size_t max_answer_bytes);

// The requests the two functions submit, for a runner of the caller's choice;
// they take any size of answer until SetAnswerLimit is called.
std::unique_ptr<http_req> make_post_json(const std::string& url, const std::string& body, http_callback on_done);
// A post_json request without a completion callable, for PostFromAnyThread.
std::unique_ptr<http_req> MakeDetachedPostJson(const std::string& url, const std::string& body);
std::unique_ptr<http_req> make_download(const std::string& url, const std::string& output_path,
                                        http_callback on_done);

// "Referer:" with the url's scheme, "://", host part and "/", or "" when the
// url has no slash after its host part.
std::string referer_line(const std::string& url);

}  // namespace korlan_vexa::http_util
