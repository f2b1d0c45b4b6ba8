#pragma once

#include "common/main_thread_executor.h"

namespace xqj::async {

// The executor of the program's main thread: its owner is the main thread and it dispatches
// through the main-thread dispatcher, always queued (never inline, even on the main thread).
class MainThreadExecutor : public affine::main_thread_executor
{
public:
    MainThreadExecutor();
};

} // namespace xqj::async
