/*
 * Exercises a transport link inside one process, first between real in-process peers and then
 * against a broker that the test plays itself. The scripted endpoint gives the link one end of an
 * in-memory channel and keeps the other in state shared with the test, so a test can inject
 * messages, make connects fail or hold channels shut while the link's worker runs. What the link
 * reports comes back through an event callback, and where the size of a delivery matters its jobs
 * are held back and run by hand. Logs, job queues and brokers are declared before the link that
 * uses them, so they are destroyed after it.
 */
#include "common/transport/inprocessendpoint.h"
#include "common/transport/inprocessmessagechannel.h"
#include "common/transport/transportclock.h"
#include "common/transport/transportlink.h"
#include "tests/support/linkpeer.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <deque>
#include <mutex>
#include <stdexcept>

using namespace xqj::common::transport;

namespace {

// A broker endpoint played by the test: the broker is always peer 1 and never claimable, and
// every connect hands the test the broker's end of a fresh in-memory channel.
struct ScriptedBroker
{
    // Guards brokerEnds, which connect() extends on behalf of the link while the test reads it.
    // The counters and switches below are atomics, so the test can read or flip them without this
    // lock.
    std::mutex mutex;
    std::atomic<int> leaseCalls{0};
    std::atomic<int> connectCalls{0};
    std::atomic<bool> failConnect{false};
    std::atomic<bool> channelsOpen{true};
    // One entry per successful connect, oldest first. Entries are not removed, so after a reset
    // the back is the current connection and the older ends stay allocated.
    std::vector<std::unique_ptr<InProcessMessageChannel>> brokerEnds;

    // The pointer is used after the lock is gone. That works because the vector owns the channels
    // through unique_ptr: a later connect may move the pointers, but not the channels they own.
    InProcessMessageChannel *latest()
    {
        std::lock_guard lock(mutex);
        return brokerEnds.empty() ? nullptr : brokerEnds.back().get();
    }
    // Sends as the broker (source 1) to the link's peer.
    bool inject(std::uint32_t tag, std::uint64_t replyTo = 0)
    {
        // There must have been a connect before this, since back() on an empty vector is
        // undefined. Tests therefore wait for the Connected event or for latest() first.
        std::lock_guard lock(mutex);
        return brokerEnds.back()->send(wrapEnvelope({tag, 0, replyTo, {}}, 2, BrokerPeerId));
    }
};

// A channel that never finishes its handshake.
struct NeverOpens final : MessageChannel
{
    bool send(const Message &) override { return false; }
    bool receive(Message &) override { return false; }
    // Staying false here is what keeps the link waiting until it gives the channel up; send and
    // receive refuse as well, so nothing can pass meanwhile.
    bool isOpen() const override { return false; }
    void setWakeup(Wakeup) override {}
};

// Leaves the link no role but that of a client: claim() is refused and takeAccepted() is empty, so
// it has to go through connect(). The broker state is shared because the link owns the endpoint,
// while the test goes on using the state.
struct ScriptedEndpoint final : BrokerEndpoint
{
    explicit ScriptedEndpoint(std::shared_ptr<ScriptedBroker> b)
        : broker(std::move(b))
    {}
    Lease lease() override
    {
        // Counted so that a test can tell how often the link's worker wakes up; the idle test
        // takes this number as its measure.
        ++broker->leaseCalls;
        return {BrokerPeerId, nowMs(), true};
    }
    bool claim(std::uint64_t, std::uint64_t) override { return false; }
    void heartbeat(std::uint64_t) override {}
    void release(std::uint64_t) override {}
    std::unique_ptr<MessageChannel> connect(std::uint64_t) override
    {
        // Counted before the failure switches are looked at, so attempts that throw or yield a
        // dead channel count too.
        ++broker->connectCalls;
        if (broker->failConnect)
            throw std::runtime_error("no broker");
        if (!broker->channelsOpen)
            return std::make_unique<NeverOpens>();
        auto pair = InProcessMessageChannel::makePair();
        // Locked only for the push: the pair is still local until then. The second end stays with
        // the test and the first goes to the link.
        std::lock_guard lock(broker->mutex);
        broker->brokerEnds.push_back(std::move(pair.second));
        return std::move(pair.first);
    }
    std::vector<std::unique_ptr<MessageChannel>> takeAccepted(std::uint64_t) override { return {}; }
    void setWakeup(Wakeup) override {}

    std::shared_ptr<ScriptedBroker> broker;
};

// Delivery jobs wait here until the test runs them.
struct ManualPost
{
    std::mutex mutex;
    std::deque<xqj::utils::AsyncUpdater::Job> jobs;

    xqj::utils::AsyncUpdater::PostFunction function()
    {
        // The job is only stored, and true tells the caller it was accepted. The lambda holds a
        // plain pointer to this object, which must therefore outlive the link.
        return [this](xqj::utils::AsyncUpdater::Job job) {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
            return true;
        };
    }
    std::size_t pending()
    {
        std::lock_guard lock(mutex);
        return jobs.size();
    }
    void runOne()
    {
        // The job is moved out under the lock but run after it is released. A job that posts a
        // follow-up comes back into function(), and would deadlock on this non-recursive mutex if
        // it were still held. The queue must not be empty, so tests wait for pending() first.
        xqj::utils::AsyncUpdater::Job job;
        {
            std::lock_guard lock(mutex);
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job();
    }
};

// Has no lock, so the callback has to run on the thread that reads the vectors. Every event is
// kept with its generation, but only received messages are kept in full, so messages can be
// shorter than events.
struct EventLog
{
    std::vector<std::pair<ConnectionEvent, std::uint64_t>> events;
    std::vector<Message> messages;

    EventCallback callback()
    {
        return [this](ConnectionEvent e, std::uint64_t generation, Message m) {
            events.emplace_back(e, generation);
            if (e == ConnectionEvent::MessageReceived)
                messages.push_back(std::move(m));
        };
    }
    int count(ConnectionEvent e) const
    {
        return int(std::count_if(events.begin(), events.end(), [e](const auto &p) { return p.first == e; }));
    }
};

// Threads of this process named like the transport's worker.
int workerThreads()
{
    // Linux lists each thread as a directory with its name in comm. The name ends in a newline,
    // hence trimmed(), and is cut at 15 characters, which the 13 of this one stay below. A thread
    // that ends during the loop fails to open and is not counted.
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "xqj-transport")
            ++n;
    }
    return n;
}

std::string domainName(const char *what)
{
    // Gives every call a domain of its own, so peers of one test do not meet those of another: the
    // first call with "talk" yields orv-test.link.talk.1, and the next call ends in .2 whatever
    // its text.
    static int counter = 0;
    return std::string("orv-test.link.") + what + "." + std::to_string(++counter);
}

} // namespace

class tst_TransportLink : public QObject
{
    Q_OBJECT
private slots:
    void peersOfOneProcessTalkThroughTheHub();
    void anotherPeerTakesOverWhenTheBrokerLeaves();
    void sendNeedsTheCurrentGeneration();
    void deliveryTakesSixteenEventsPerJob();
    void noticesWaitingForDeliveryCoalesce();
    void timerFiresOnceAfterTheEvents();
    void connectAttemptsBackOffWhileNoBrokerAnswers();
    void idleLinkLeavesTheWorkerAsleep();
    void channelThatDoesNotOpenInTimeIsDroppedAndRetried();
    void callbackMayCloseItsOwnLink();
    void lastLinkClosedStopsTheWorkerThread();
};

void tst_TransportLink::peersOfOneProcessTalkThroughTheHub()
{
    const std::string domain = domainName("talk");
    LinkPeer a(makeInProcessEndpoint(domain)), b(makeInProcessEndpoint(domain)), c(makeInProcessEndpoint(domain));
    // The ids used below are only meaningful once all three are registered. The macro runs the
    // event loop while it waits.
    QTRY_VERIFY(a.registered() && b.registered() && c.registered());
    b.setEcho(true);
    QVERIFY(a.sendTo(std::int64_t(b.id()), {makeTag("PING"), 77, 0, {'h', 'i'}}));
    QTRY_VERIFY(!a.received.empty() && a.received.back().replyTo == 77);
    QCOMPARE(a.received.back().source, b.id());
    QCOMPARE(a.received.back().payload, (Bytes{'h', 'i'}));

    // Taken after the echo has come back, so the PING is not mistaken for the broadcast. One copy
    // each for b and c makes the sum grow by exactly 2.
    const auto before = b.received.size() + c.received.size();
    QVERIFY(a.sendTo(AllPeers, {makeTag("NEWS"), 0, 0, {'n'}}));
    QTRY_COMPARE(b.received.size() + c.received.size(), before + 2);
    QCOMPARE(c.received.back().destination, AllPeers);
}

void tst_TransportLink::anotherPeerTakesOverWhenTheBrokerLeaves()
{
    const std::string domain = domainName("takeover");
    auto first = std::make_unique<LinkPeer>(makeInProcessEndpoint(domain));
    QTRY_VERIFY(first->registered());
    LinkPeer second(makeInProcessEndpoint(domain));
    QTRY_VERIFY(second.registered());
    // The first peer holds the lease (it came first); when it goes, the second claims it.
    first.reset();
    // The generation has to be checked too: registered() alone could still be true of the old
    // connection, generation 1, before the loss is noticed.
    QTRY_VERIFY_WITH_TIMEOUT(second.registered() && second.generation() >= 2, 20000);
    QVERIFY(std::count(second.events.begin(), second.events.end(), ConnectionEvent::Disconnected) >= 1);
    // A newcomer that can register and get an echo shows that the new hub really serves others,
    // not just the peer that took over.
    LinkPeer third(makeInProcessEndpoint(domain));
    QTRY_VERIFY(third.registered());
    second.setEcho(true);
    QVERIFY(third.sendTo(std::int64_t(second.id()), {makeTag("PING"), 5, 0, {}}));
    QTRY_VERIFY(!third.received.empty() && third.received.back().replyTo == 5);
}

void tst_TransportLink::sendNeedsTheCurrentGeneration()
{
    auto broker = std::make_shared<ScriptedBroker>();
    EventLog log;
    TransportLink link(std::make_unique<ScriptedEndpoint>(broker), TransportLink::Peer, log.callback(), 8192);
    QTRY_COMPARE(log.count(ConnectionEvent::Connected), 1);
    const std::uint64_t generation = log.events.back().second;
    QCOMPARE(generation, quint64(1));
    const Message m{makeTag("DATA"), 1, 0, {}};
    // Generations start at 1, so 0 matches no connection, and neither does one that is still to
    // come.
    QVERIFY(!link.send(0, m));
    QVERIFY(!link.send(generation + 1, m));
    // The largest payload at this size is 8192 - 32 = 8160 bytes: 8161 are refused, 8160 go
    // through.
    QVERIFY(!link.send(generation, {makeTag("DATA"), 1, 0, Bytes(8192 - 32 + 1)}));
    QVERIFY(link.send(generation, {makeTag("DATA"), 1, 0, Bytes(8192 - 32)}));
    Message got;
    // QTRY_VERIFY evaluates its condition once more after it has held, and by then receive() may
    // find the channel empty. The size check keeps the condition true in that case.
    QTRY_VERIFY(broker->latest()->receive(got) || got.payload.size() == 8192 - 32);
    QCOMPARE(got.payload.size(), std::size_t(8192 - 32));

    // The reset ends generation 1 with one Disconnected and brings a Connected with generation 2.
    // A sender still holding 1 is then refused, so nothing meant for the old connection slips into
    // the new one.
    link.requestReset(generation);
    QTRY_COMPARE(log.count(ConnectionEvent::Connected), 2);
    QCOMPARE(log.count(ConnectionEvent::Disconnected), 1);
    QCOMPARE(log.events.back().second, generation + 1);
    QVERIFY(!link.send(generation, m));
    QVERIFY(link.send(generation + 1, m));
}

void tst_TransportLink::deliveryTakesSixteenEventsPerJob()
{
    auto broker = std::make_shared<ScriptedBroker>();
    ManualPost post;
    EventLog log;
    TransportLink link(std::make_unique<ScriptedEndpoint>(broker), TransportLink::Peer, log.callback(), 8192,
                       post.function());
    // The first job carries the Connected event. Running it empties the queue, so the counts below
    // are about the injected messages alone.
    QTRY_COMPARE(post.pending(), std::size_t(1));
    post.runOne();
    QCOMPARE(log.count(ConnectionEvent::Connected), 1);
    for (int i = 0; i < 20; ++i)
        QVERIFY(broker->inject(makeTag("DATA")));
    // All 20 must be queued before a job runs, or the first batch could be short. They share a
    // single pending job: it delivers 16, and the 4 left over need a second one.
    QTRY_COMPARE(link.queuedEvents(), std::size_t(20));
    QTRY_COMPARE(post.pending(), std::size_t(1));
    post.runOne();
    QCOMPARE(log.count(ConnectionEvent::MessageReceived), 16);
    QTRY_COMPARE(post.pending(), std::size_t(1));
    post.runOne();
    QCOMPARE(log.count(ConnectionEvent::MessageReceived), 20);
    QCOMPARE(link.queuedEvents(), std::size_t(0));
}

void tst_TransportLink::noticesWaitingForDeliveryCoalesce()
{
    auto broker = std::make_shared<ScriptedBroker>();
    ManualPost post;
    EventLog log;
    TransportLink link(std::make_unique<ScriptedEndpoint>(broker), TransportLink::Peer, log.callback(), 8192,
                       post.function());
    QTRY_COMPARE(post.pending(), std::size_t(1));
    post.runOne();
    for (int i = 0; i < 5; ++i)
        QVERIFY(broker->inject(PeersChanged));
    QVERIFY(broker->inject(makeTag("DATA"))); // arrives after the notices
    // DATA was sent last on the same channel, so once it is queued the notices have been handled
    // as well: five became one entry, and with DATA that makes 2.
    QTRY_COMPARE(link.queuedEvents(), std::size_t(2));
    post.runOne();
    QCOMPARE(log.messages.size(), std::size_t(2));
    QCOMPARE(log.messages[0].tag, quint32(PeersChanged));
    QCOMPARE(log.messages[1].tag, makeTag("DATA"));
    // Delivered, the next notice is queued again.
    QVERIFY(broker->inject(PeersChanged));
    QTRY_COMPARE(link.queuedEvents(), std::size_t(1));
}

void tst_TransportLink::timerFiresOnceAfterTheEvents()
{
    auto broker = std::make_shared<ScriptedBroker>();
    EventLog log;
    TransportLink link(std::make_unique<ScriptedEndpoint>(broker), TransportLink::Peer, log.callback(), 8192);
    QTRY_COMPARE(log.count(ConnectionEvent::Connected), 1);
    // Takes a point in time on the nowMs() clock, not a delay.
    link.setTimer(nowMs() + 30);
    QTRY_COMPARE(log.count(ConnectionEvent::TimerFired), 1);
    QCOMPARE(log.events.back().second, quint64(1));
    // A cancelled timer stays quiet; the link keeps working meanwhile.
    link.setTimer(nowMs() + 50);
    // Zero cancels. The wait of 100 ms below goes well past the 50 ms at which the timer was due,
    // and the count staying at 1 also shows that the first timer did not repeat.
    link.setTimer(0);
    QVERIFY(broker->inject(makeTag("DATA")));
    QTRY_COMPARE(log.count(ConnectionEvent::MessageReceived), 1);
    QTest::qWait(100);
    QCOMPARE(log.count(ConnectionEvent::TimerFired), 1);
}

void tst_TransportLink::connectAttemptsBackOffWhileNoBrokerAnswers()
{
    auto broker = std::make_shared<ScriptedBroker>();
    // Set before the link exists, because its worker may connect as soon as it is created.
    broker->failConnect = true;
    EventLog log;
    TransportLink link(std::make_unique<ScriptedEndpoint>(broker), TransportLink::Peer, log.callback(), 8192);
    // Retrying every 2 ms would be some 750 attempts in this time.
    QTest::qWait(1500);
    // Copied once, so that both bounds and the failure text speak of the same number while the
    // worker goes on counting.
    const int attempts = broker->connectCalls;
    // At least 3 shows that it keeps trying after an exception from connect(); at most 20 in 1500
    // ms means 75 ms or more between attempts on average.
    QVERIFY2(attempts >= 3 && attempts <= 20, qPrintable(QString::number(attempts)));
    // Failed attempts are not reported: the callback hears of a connection only when there is one.
    QVERIFY(log.events.empty());
    broker->failConnect = false;
    QTRY_COMPARE_WITH_TIMEOUT(log.count(ConnectionEvent::Connected), 1, 5000);
}

void tst_TransportLink::idleLinkLeavesTheWorkerAsleep()
{
    auto broker = std::make_shared<ScriptedBroker>();
    EventLog log;
    TransportLink link(std::make_unique<ScriptedEndpoint>(broker), TransportLink::Peer, log.callback(), 8192);
    QTRY_COMPARE(log.count(ConnectionEvent::Connected), 1);
    // Read after Connected, so the wake-ups spent on connecting are left out. Ten in the second
    // that follows would be one every 100 ms.
    const int before = broker->leaseCalls;
    QTest::qWait(1000);
    // Waking every 2 ms would be some 500 ticks.
    QVERIFY2(broker->leaseCalls - before <= 10, qPrintable(QString::number(broker->leaseCalls - before)));
    // A message still wakes it at once.
    QVERIFY(broker->inject(makeTag("DATA")));
    QTRY_COMPARE(log.count(ConnectionEvent::MessageReceived), 1);
}

void tst_TransportLink::channelThatDoesNotOpenInTimeIsDroppedAndRetried()
{
    auto broker = std::make_shared<ScriptedBroker>();
    broker->channelsOpen = false;
    EventLog log;
    TransportLink link(std::make_unique<ScriptedEndpoint>(broker), TransportLink::Peer, log.callback(), 8192);
    // A third connect means that two channels were given up for not opening. No event may have
    // come from them, since Connected waits for an open channel.
    QTRY_COMPARE_WITH_TIMEOUT(broker->connectCalls.load(), 3, 10000);
    QVERIFY(log.events.empty());
    broker->channelsOpen = true;
    QTRY_COMPARE_WITH_TIMEOUT(log.count(ConnectionEvent::Connected), 1, 5000);
}

void tst_TransportLink::callbackMayCloseItsOwnLink()
{
    auto broker = std::make_shared<ScriptedBroker>();
    int messages = 0;
    // Declared empty first so that the callback can capture it by reference. It is assigned before
    // any message is injected, so it is set when the callback calls close().
    std::unique_ptr<TransportLink> link;
    link = std::make_unique<TransportLink>(
        std::make_unique<ScriptedEndpoint>(broker), TransportLink::Peer,
        [&](ConnectionEvent e, std::uint64_t, Message) {
            if (e == ConnectionEvent::MessageReceived && ++messages == 1)
                link->close();
        },
        8192);
    // inject() needs a broker end to send on, and this test has no event log to wait for Connected
    // with.
    QTRY_VERIFY(broker->latest() && broker->latest()->isOpen());
    for (int i = 0; i < 3; ++i)
        QVERIFY(broker->inject(makeTag("DATA")));
    QTRY_COMPARE(messages, 1);
    QTRY_VERIFY(!broker->latest()->isOpen());
    // Runs whatever delivery is still posted. The count must stay at 1: the two other messages are
    // dropped once the callback has closed the link.
    QCoreApplication::processEvents();
    QCOMPARE(messages, 1);
    QVERIFY(!link->send(1, {makeTag("DATA"), 1, 0, {}}));
    link.reset(); // closing again does nothing
}

void tst_TransportLink::lastLinkClosedStopsTheWorkerThread()
{
    // Holds only if no earlier test left a link open, since one worker serves all links of the
    // process, as the two below show.
    QCOMPARE(workerThreads(), 0);
    {
        auto broker = std::make_shared<ScriptedBroker>();
        TransportLink first(std::make_unique<ScriptedEndpoint>(broker), TransportLink::Peer, {}, 8192);
        TransportLink second(std::make_unique<ScriptedEndpoint>(broker), TransportLink::Peer, {}, 8192);
        QTRY_COMPARE(workerThreads(), 1); // named once it runs
    }
    // Checked without waiting: the worker must have ended by the time the last link's destructor
    // returns. The link made next shows that a new worker can be started afterwards.
    QCOMPARE(workerThreads(), 0);
    auto broker = std::make_shared<ScriptedBroker>();
    EventLog log;
    TransportLink again(std::make_unique<ScriptedEndpoint>(broker), TransportLink::Peer, log.callback(), 8192);
    QTRY_COMPARE(workerThreads(), 1);
    QTRY_COMPARE(log.count(ConnectionEvent::Connected), 1);
}

// Creates a QCoreApplication without a GUI, which gives the waiting macros an event loop to run.
QTEST_GUILESS_MAIN(tst_TransportLink)
#include "tst_transportlink.moc"
