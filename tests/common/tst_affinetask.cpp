// moc cannot parse the C++20 library headers these pull in.
#ifndef Q_MOC_RUN
#include "common/affine_task.h"
#include "common/task_control.h"
#include "tests/common/manualexecutor.h"
#endif

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <cstring>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

#include <sys/resource.h>

using affine::affine_task;
using affine::main_thread_executor;
using affine::task_control;

namespace {

// Awaitables here have constructors: g++ 12 destroys a braced aggregate temporary twice when
// it is the operand of co_await.

// Suspends the task and resumes it through the executor's queue.
struct yield_to
{
    explicit yield_to(main_thread_executor e)
        : executor(std::move(e))
    {}
    main_thread_executor executor;
    // Answers false even when the executor's own thread is running, so the suspension path is
    // taken each time.
    bool await_ready() { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        // An exception leaving await_suspend resumes the coroutine and is rethrown at its
        // co_await, so a refused yield shows up as an error in the task instead of leaving it
        // suspended for good.
        if (!executor.schedule(h))
            throw std::runtime_error("yield refused");
    }
    void await_resume() {}
};

// Suspends until the token gets a stop request; resumes through the executor.
struct until_stopped
{
    until_stopped(std::stop_token t, main_thread_executor e)
        : token(std::move(t))
        , executor(std::move(e))
    {}
    std::stop_token token;
    main_thread_executor executor;
    std::shared_ptr<std::stop_callback<std::function<void()>>> callback;
    // With a stop already requested the task goes straight on and no callback is registered.
    bool await_ready() { return token.stop_requested(); }
    void await_suspend(std::coroutine_handle<> h)
    {
        // The callback runs on the thread that requests the stop, or right here if the request
        // came after await_ready; either way it only schedules the handle. A stop_callback can be
        // neither copied nor moved, hence the shared pointer.
        callback = std::make_shared<std::stop_callback<std::function<void()>>>(
            token, [executor = executor, h] { executor.schedule(h); });
    }
    void await_resume() {}
};

// Suspends forever.
struct never
{
    bool await_ready() { return false; }
    // The handle is dropped, so nothing can resume the task and it stays unfinished.
    void await_suspend(std::coroutine_handle<>) {}
    void await_resume() {}
};

// The count rises when the body runs, not when the task is made, which lets tests tell the two
// apart. The coroutine keeps a reference to runs, so that variable must outlive the task.
affine_task<int> counted(int &runs, int value)
{
    ++runs;
    co_return value;
}

affine_task<std::thread::id> where()
{
    co_return std::this_thread::get_id();
}

affine_task<std::thread::id> whereAfterYield(main_thread_executor executor)
{
    co_await yield_to(executor);
    co_return std::this_thread::get_id();
}

affine_task<int> failing(const char *text)
{
    throw std::runtime_error(text);
    // Not reached, but it makes this function a coroutine: the error is thrown inside the task and
    // not out of the call that creates it.
    co_return 0;
}

affine_task<bool> innermost(main_thread_executor executor)
{
    // The token comes from the task's own context, not from a parameter, so a stop seen here has
    // travelled down through outer and middle.
    std::stop_token token = co_await affine::get_stop_token();
    co_await until_stopped(token, executor);
    co_return token.stop_requested();
}

affine_task<bool> middle(main_thread_executor executor)
{
    co_return co_await innermost(executor);
}

// The result stays empty until the whole chain has finished, which sets "never resumed" apart from
// "resumed without a stop".
affine_task<> outer(main_thread_executor executor, std::optional<bool> &result)
{
    result = co_await middle(executor);
}

// Spawns into a root scope and joins it at the end of the test, whatever happens.
struct Scope
{
    // A failed check returns from the test early, possibly with children still suspended; they
    // must finish before the scope goes. Declare a Scope after the executors and variables its
    // tasks use, so that it is destroyed first.
    ~Scope()
    {
        scope.cancel(true);
        try {
            // The join can rethrow a child's error, and an exception leaving a destructor would
            // end the process.
            scope.join(true);
        } catch (...) {}
    }
    task_control scope;
};

// Runs in a child process. The task suspends for good, so leaving the inner block destroys a scope
// that still has an unfinished child.
int destroyUnfinishedScope()
{
    // The crash is expected, so no core file should be left behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    ManualExecutor m;
    auto body = []() -> affine_task<> { co_await never(); };
    {
        task_control scope;
        affine::spawn(affine::schedule_on(body(), m.executor), scope);
    }
    return 0; // not reached
}

} // namespace

// With a ManualExecutor a test decides when queued resumptions run. The two tests using the
// MainThreadExecutor work with Qt's event queue and need the application object made in main.
class tst_AffineTask : public QObject
{
    Q_OBJECT
private slots:
    void creatingATaskRunsNothing();
    void awaitingYieldsValueOrRethrows();
    void tasksKeepTheirExecutorAffinity();
    void stopRequestReachesTaskTwoLevelsDown_data();
    void stopRequestReachesTaskTwoLevelsDown();
    void spawnIntoCancelledScopeDeliversStop();
    void joinRethrowsChildErrorEveryTime();
    void spawnRefusals();
    void pumpedWaitRunsTasksOnTheWaitingThread();
    void unpumpedWaitBlocksUntilTheOwnerRunsTheTask();
    void destroyingUnfinishedScopeEndsTheProcess();
};

void tst_AffineTask::creatingATaskRunsNothing()
{
    ManualExecutor m;
    int runs = 0;
    auto task = affine::schedule_on(counted(runs, 5), m.executor);
    QCOMPARE(runs, 0);
    QVERIFY(task.valid());
    Scope s;
    auto child = affine::spawn(std::move(task), s.scope);
    QVERIFY(!task.valid());
    QCOMPARE(runs, 1); // on its executor's thread the task starts at once
    QVERIFY(child->done());
    s.scope.join();
}

void tst_AffineTask::awaitingYieldsValueOrRethrows()
{
    ManualExecutor m;
    int runs = 0;
    std::optional<int> value;
    QString error;
    // The lambda is kept in a named variable because its captures live in the closure, not in the
    // coroutine; a temporary closure would be gone while the task still used them.
    auto body = [&]() -> affine_task<> {
        // The co_await binds tighter than the plus, so 41 is fetched first and 42 is stored.
        value = co_await counted(runs, 41) + 1;
        try {
            co_await failing("inner failed");
        } catch (const std::runtime_error &e) {
            error = QString::fromUtf8(e.what());
        }
    };
    Scope s;
    affine::spawn(affine::schedule_on(body(), m.executor), s.scope);
    s.scope.join();
    QCOMPARE(value, 42);
    QCOMPARE(error, QStringLiteral("inner failed"));
    // Nothing suspended, so nothing went through the executor's queue.
    QCOMPARE(m.dispatched, 0);
}

void tst_AffineTask::tasksKeepTheirExecutorAffinity()
{
    ManualExecutor mainExec;
    ManualExecutor workerExec;
    std::atomic<bool> stopWorker{false};
    std::promise<std::thread::id> workerId;
    std::thread worker([&] {
        // The owner must be set before the id is published: until then the creating thread owns
        // this executor, and tasks bound to it would start there.
        workerExec.setOwner(std::this_thread::get_id());
        workerId.set_value(std::this_thread::get_id());
        while (!stopWorker.load()) {
            if (workerExec.runJobs() == 0)
                std::this_thread::yield();
        }
        // Takes jobs queued between the last empty run and the stop flag.
        workerExec.runJobs();
    });
    const std::thread::id workerThread = workerId.get_future().get();
    const std::thread::id mainThread = std::this_thread::get_id();

    // Appended to only by the body, which is back on its own executor's thread before each append,
    // so there is no lock.
    std::vector<std::thread::id> seen;
    auto body = [&]() -> affine_task<> {
        seen.push_back(std::this_thread::get_id());
        seen.push_back(co_await where()); // unbound: runs on this task's executor
        // Unbound, starts here and moves itself to the worker; this task still comes back.
        seen.push_back(co_await whereAfterYield(workerExec.executor));
        seen.push_back(std::this_thread::get_id());
        seen.push_back(co_await affine::schedule_on(where(), workerExec.executor));
        seen.push_back(std::this_thread::get_id());
        seen.push_back(co_await affine::schedule_on(whereAfterYield(workerExec.executor), workerExec.executor));
        seen.push_back(std::this_thread::get_id());
    };
    Scope s;
    auto child = affine::spawn(affine::schedule_on(body(), mainExec.executor), s.scope);
    QDeadlineTimer deadline(10000);
    // Each return from the worker waits in mainExec's queue, so this thread has to run it; the
    // deadline turns a lost resumption into a failed check instead of a hang.
    while (!child->done() && !deadline.hasExpired()) {
        if (mainExec.runJobs() == 0)
            std::this_thread::yield();
    }
    // The worker is joined before any check, since a failed check returns and destroying a
    // joinable thread ends the process.
    stopWorker = true;
    worker.join();
    QVERIFY2(child->done(), qPrintable(QString::number(seen.size())));
    s.scope.join();
    // In pairs: own start and the unbound where; the yield to the worker and the return; the bound
    // where and the return; the bound yield and the return.
    const std::vector<std::thread::id> expected{mainThread,   mainThread, workerThread, mainThread,
                                                workerThread, mainThread, workerThread, mainThread};
    // Compared first so that the loop below stays within both vectors.
    QCOMPARE(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        QVERIFY2(seen[i] == expected[i], qPrintable(QString::number(i)));
}

void tst_AffineTask::stopRequestReachesTaskTwoLevelsDown_data()
{
    QTest::addColumn<bool>("force");
    QTest::newRow("cancel") << false;
    QTest::newRow("forced cancel") << true;
}

void tst_AffineTask::stopRequestReachesTaskTwoLevelsDown()
{
    QFETCH(bool, force);
    ManualExecutor m;
    std::optional<bool> result;
    task_control scope;
    auto child = affine::spawn(affine::schedule_on(outer(m.executor, result), m.executor), scope);
    QVERIFY(!child->done());
    scope.cancel(force);
    if (force) {
        // Dispatching is off: only pumping runs the resumption.
        m.runJobs();
        QVERIFY(!child->done());
    }
    // The pumping join runs the pending resumption on this thread, so both rows finish here; the
    // plain cancel row has not called runJobs at all.
    scope.join(true);
    QVERIFY(child->done());
    QCOMPARE(result, std::optional<bool>(true));
}

void tst_AffineTask::spawnIntoCancelledScopeDeliversStop()
{
    ManualExecutor m;
    task_control scope;
    // A cancelled scope still accepts and runs a child; the child merely starts with its stop
    // already requested.
    scope.cancel();
    std::optional<bool> stopped;
    auto body = [&]() -> affine_task<> { stopped = (co_await affine::get_stop_token()).stop_requested(); };
    affine::spawn(affine::schedule_on(body(), m.executor), scope);
    scope.join();
    QCOMPARE(stopped, std::optional<bool>(true));
}

void tst_AffineTask::joinRethrowsChildErrorEveryTime()
{
    ManualExecutor m;
    task_control scope;
    int runs = 0;
    affine::spawn(affine::schedule_on(counted(runs, 1), m.executor), scope);
    affine::spawn(affine::schedule_on(failing("child failed"), m.executor), scope);
    affine::spawn(affine::schedule_on(counted(runs, 2), m.executor), scope);
    for (int attempt = 0; attempt < 3; ++attempt) {
        QString error;
        try {
            scope.join();
        } catch (const std::runtime_error &e) {
            error = QString::fromUtf8(e.what());
        }
        QCOMPARE(error, QStringLiteral("child failed"));
    }
    // Each counted child adds one whatever value it returns, so 2 means that the child spawned
    // after the failing one ran too.
    QCOMPARE(runs, 2);
    QVERIFY(scope.done());
}

void tst_AffineTask::spawnRefusals()
{
    task_control scope;
    QString error;
    try {
        // A default-constructed task holds no coroutine.
        affine::spawn(affine_task<int>(), scope);
    } catch (const std::invalid_argument &e) {
        error = QString::fromUtf8(e.what());
    }
    QCOMPARE(error, QStringLiteral("spawn requires a valid affine_task"));

    // An executor that is not owned here and cannot dispatch refuses the start.
    main_thread_executor refusing([] { return false; }, {});
    int runs = 0;
    error.clear();
    try {
        affine::spawn(affine::schedule_on(counted(runs, 1), refusing), scope);
    } catch (const std::runtime_error &e) {
        error = QString::fromUtf8(e.what());
    }
    QCOMPARE(error, QStringLiteral("affine_task executor rejected coroutine"));
    QCOMPARE(runs, 0);
    QVERIFY(scope.done());
    scope.join(); // no child left behind

    // Awaiting a task whose executor refuses it.
    ManualExecutor m;
    auto body = [&]() -> affine_task<> {
        try {
            // The refusal arrives as an exception at this co_await, so the body can catch it and
            // the join below has nothing to rethrow.
            co_await affine::schedule_on(counted(runs, 1), refusing);
        } catch (const std::runtime_error &e) {
            error = QString::fromUtf8(e.what());
        }
    };
    affine::spawn(affine::schedule_on(body(), m.executor), scope);
    scope.join();
    // The error is not cleared beforehand, but a refused await has a different text from a refused
    // spawn, so a leftover value would fail here.
    QCOMPARE(error, QStringLiteral("affine_task executor rejected continuation"));
    QCOMPARE(runs, 0);
}

void tst_AffineTask::pumpedWaitRunsTasksOnTheWaitingThread()
{
    // The real main-thread executor; the main thread stays blocked while another thread joins.
    xqj::async::MainThreadExecutor executor;
    std::vector<std::thread::id> seen;
    auto body = [&]() -> affine_task<> {
        seen.push_back(std::this_thread::get_id());
        co_await yield_to(executor);
        seen.push_back(std::this_thread::get_id());
        seen.push_back(co_await whereAfterYield(executor));
    };
    task_control scope;
    affine::spawn(affine::schedule_on(body(), executor), scope);
    // The body ran on this thread up to its first yield; the rest is waiting.
    QCOMPARE(seen.size(), std::size_t(1));

    std::thread::id joiner;
    // The thread is joined at once, so this one processes no events meanwhile and only the pumping
    // join can resume the task. Starting and joining the thread also orders the accesses to seen.
    std::thread([&] {
        joiner = std::this_thread::get_id();
        scope.join(true);
    }).join();
    QVERIFY(scope.done());
    QCOMPARE(seen.size(), std::size_t(3));
    QVERIFY(seen[0] == std::this_thread::get_id());
    QVERIFY(seen[1] == joiner);
    QVERIFY(seen[2] == joiner);
    // The dispatched jobs find their callbacks already run.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(seen.size(), std::size_t(3));
}

void tst_AffineTask::unpumpedWaitBlocksUntilTheOwnerRunsTheTask()
{
    xqj::async::MainThreadExecutor executor;
    std::thread::id ranOn;
    auto body = [&]() -> affine_task<> {
        co_await yield_to(executor);
        ranOn = std::this_thread::get_id();
    };
    task_control scope;
    affine::spawn(affine::schedule_on(body(), executor), scope);
    // The launch policy is explicit because a deferred call would never report ready to the
    // polling below.
    auto joined = std::async(std::launch::async, [&] { scope.join(false); });
    QDeadlineTimer deadline(10000);
    // The unpumped join runs nothing itself, so the queued resumption needs this thread's events
    // to be processed.
    while (joined.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QVERIFY(joined.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    QVERIFY(ranOn == std::this_thread::get_id());
}

void tst_AffineTask::destroyingUnfinishedScopeEndsTheProcess()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The test program starts itself again, because the expected crash would otherwise take the
    // test run with it.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--destroy-unfinished-scope")});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
}

int main(int argc, char **argv)
{
    // Handled before QTest sees the arguments, as it would not know this option.
    if (argc > 1 && std::strcmp(argv[1], "--destroy-unfinished-scope") == 0)
        return destroyUnfinishedScope();
    QCoreApplication app(argc, argv);
    tst_AffineTask test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_affinetask.moc"
