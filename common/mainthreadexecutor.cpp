/*
 * Connects the executor to the dispatcher, which the closure keeps alive; without a wait hook,
 * pumping sleeps on the condition variable.
 */
#include "common/mainthreadexecutor.h"

#include "common/dispatchmain.h"

namespace xqj::async {

using xqj::utils::DispatchMain;

MainThreadExecutor::MainThreadExecutor()
    : affine::main_thread_executor(
        &DispatchMain::isMainThread,
        [dispatcher = DispatchMain::instance()](callback cb) { dispatcher->post(std::move(cb), true, std::nullopt); },
        {})
{}

} // namespace xqj::async
