#pragma once

namespace platform {

int CurrentProcessId();
int CurrentThreadId();

}  // namespace platform
