/*
 * Tests the message channel over a local pipe, from the opening handshake through limits and
 * breaches to closing. Most tests start a listener that files its channels in Accepted, then reach
 * it either with connectLocal() or with a raw pipe, on which writePacket() can send what a proper
 * client would not. ScriptPolicy plays either side of a handshake and counts how often it is
 * asked. Packets are handled apart from the test's own steps, so results are awaited with QTRY
 * macros or receiveWithin(), and a test that expects nothing to happen needs a fence or a wait.
 */
#include "common/security/codeidentity.h"
#include "common/transport/localchannel.h"
#include "common/transport/transporterrors.h"
#include "platform/localpipe.h"

#include <QDeadlineTimer>
#include <QTest>

#include <atomic>
#include <map>
#include <mutex>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace xqj::common::transport;

namespace {

// Gives each use its own pipe name, such as "orv-test.channel.plain.4711.1": the process id
// separates test runs, and the counter separates the rows and tests within one.
std::string uniqueId(const char *what)
{
    static std::atomic<int> counter{0};
    return std::string("orv-test.channel.") + what + "." + std::to_string(::getpid()) + "." + std::to_string(++counter);
}

// A handshake told as a table: what this side sends first, and for each payload it receives
// the reply (if any) and whether it is then authenticated. Anything else is rejected.
struct ScriptPolicy final : LocalChannelPolicy
{
    struct Step
    {
        std::optional<Bytes> reply;
        bool authenticated;
    };
    Bytes initial;
    std::map<std::string, Step> steps; // by received payload
    bool acceptPeer = true;
    // Shared by every policy the factory makes.
    std::shared_ptr<std::atomic<int>> handshakes = std::make_shared<std::atomic<int>>(0);
    // Held by pointer, like the count above, so copies of a script share it. A test can thus read
    // from its own copy what the policies inside the channels have counted.
    std::shared_ptr<std::atomic<int>> checks = std::make_shared<std::atomic<int>>(0);

    Bytes initialHandshake() override { return initial; }
    bool verifyPeer(const xqj::common::security::CodeIdentity &) override
    {
        ++*checks;
        return acceptPeer;
    }
    std::optional<HandshakeResult> onHandshake(const Bytes &payload) override
    {
        ++*handshakes;
        // The received bytes are the key. A payload without an entry ends in nullopt, which
        // rejects the handshake.
        const auto it = steps.find(std::string(payload.begin(), payload.end()));
        if (it == steps.end())
            return std::nullopt;
        return HandshakeResult{it->second.authenticated, it->second.reply};
    }
    // Gives the tests one tag that is refused after a successful handshake.
    bool allowMessage(const Message &m) override { return m.tag != makeTag("DENY"); }
};

PolicyFactory scriptFactory(ScriptPolicy script)
{
    // The script is copied into the factory and again into each policy, so the caller's script may
    // change or go away afterwards; only the two counters stay common.
    return [script] { return std::make_unique<ScriptPolicy>(script); };
}

// The client side of the handshake: opens with {1}, is done when the server answers {2}.
ScriptPolicy clientScript()
{
    ScriptPolicy p;
    p.initial = {1};
    // The server's opening {9} may arrive before its answer {2}. It has to be accepted without
    // completing the handshake, or the client would fail on it.
    p.steps["\x09"] = {std::nullopt, false};
    p.steps["\x02"] = {std::nullopt, true};
    return p;
}

// The server side: opens with {9}, answers {1} with {2} and is done.
ScriptPolicy serverScript()
{
    ScriptPolicy p;
    p.initial = {9};
    // With the client script this runs as follows: {1} arrives, {2} goes back and the server side
    // is done; the client is done when {2} reaches it.
    p.steps["\x01"] = {Bytes{2}, true};
    return p;
}

// Owns the channels a listener hands over. The callback may run on another thread, hence the
// mutex. It also captures this, so the object is declared before the listener and thereby outlives
// it.
struct Accepted
{
    std::mutex mutex;
    std::vector<std::unique_ptr<LocalMessageChannel>> channels;

    ChannelAcceptCallback callback()
    {
        return [this](std::unique_ptr<LocalMessageChannel> channel) {
            std::lock_guard lock(mutex);
            channels.push_back(std::move(channel));
        };
    }
    // Returns null while channel i has not arrived, so callers can poll. The pointer stays good
    // after the lock is released, because entries are never removed and growth of the vector moves
    // only the unique_ptrs.
    LocalMessageChannel *at(std::size_t i)
    {
        std::lock_guard lock(mutex);
        return i < channels.size() ? channels[i].get() : nullptr;
    }
};

// Writes one length-prefixed packet straight to a raw (non-blocking) pipe.
void writePacket(const platform::PipeHandle &pipe, const Bytes &body)
{
    // The length goes first, in four bytes with the highest first, and does not count itself: a
    // body of 1026 bytes starts with 0, 0, 4, 2.
    Bytes p{std::uint8_t(body.size() >> 24), std::uint8_t(body.size() >> 16), std::uint8_t(body.size() >> 8),
            std::uint8_t(body.size())};
    p.insert(p.end(), body.begin(), body.end());
    std::size_t at = 0;
    while (at < p.size()) {
        // May take only part of the packet, so the loop goes on from the offset reached.
        // MSG_NOSIGNAL turns a closed far end into an error return; otherwise SIGPIPE could end
        // the test program.
        const ssize_t n = ::send(pipe.native(), p.data() + at, p.size() - at, MSG_NOSIGNAL);
        if (n > 0) {
            at += std::size_t(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The pipe is full. Waits up to 20 s for the reader to make room, then tries again.
            pollfd fd{pipe.native(), POLLOUT, 0};
            ::poll(&fd, 1, 20000);
        } else {
            QFAIL("the raw pipe broke");
        }
    }
}

// Waits (at most 20 s) for a message on the channel.
bool receiveWithin(MessageChannel &channel, Message &message)
{
    QDeadlineTimer deadline(20000);
    while (!channel.receive(message)) {
        if (deadline.hasExpired())
            return false;
        // Processes events during the pause, so anything that depends on this thread's event loop
        // can proceed.
        QTest::qWait(1);
    }
    return true;
}

} // namespace

class tst_LocalChannel : public QObject
{
    Q_OBJECT
private slots:
    void twoPolicylessEndsOpenOnEachOthersEmptyPacket();
    void policiesRunTheirHandshakeBeforeMessagesFlow();
    void breachesFailTheChannel_data();
    void breachesFailTheChannel();
    void fullInboxFailsTheChannelButKeepsWhatCameBefore_data();
    void fullInboxFailsTheChannelButKeepsWhatCameBefore();
    void fullInboxHoldsABurstBackWhileItsOwnerTakesMessages();
    void rejectedPeerNeverOpens_data();
    void rejectedPeerNeverOpens();
    void creationErrors();
};

void tst_LocalChannel::twoPolicylessEndsOpenOnEachOthersEmptyPacket()
{
    const std::string id = uniqueId("plain");
    Accepted accepted;
    auto listener = listenLocal(id, accepted.callback(), nullptr, nullptr);
    auto client = connectLocal(id, false, nullptr, nullptr);
    QTRY_VERIFY(accepted.at(0) && accepted.at(0)->isOpen());
    QTRY_VERIFY(client->isOpen());
    // A payload one byte too large is refused by the sender alone: the channel stays usable, as
    // the next send shows.
    QVERIFY(!client->send({makeTag("BIG!"), 1, 0, Bytes(MaxPayload + 1)}));
    QVERIFY(client->send({makeTag("PING"), 1, 0, {'p'}}));
    Message got;
    QVERIFY(receiveWithin(*accepted.at(0), got));
    QCOMPARE(got, (Message{makeTag("PING"), 1, 0, {'p'}}));
    QVERIFY(accepted.at(0)->send({makeTag("PONG"), 2, 1, Bytes(MaxPayload)}));
    QVERIFY(receiveWithin(*client, got));
    QCOMPARE(got.payload.size(), MaxPayload);
    client->close();
    QVERIFY(!client->isOpen());
    QVERIFY(!client->send({makeTag("PING"), 1, 0, {}}));
    // The far end learns of the close through the pipe, so its state changes a little later and
    // has to be awaited.
    QTRY_VERIFY(!accepted.at(0)->isOpen());
}

void tst_LocalChannel::policiesRunTheirHandshakeBeforeMessagesFlow()
{
    const std::string id = uniqueId("policy");
    Accepted accepted;
    auto listener = listenLocal(id, accepted.callback(), nullptr, scriptFactory(serverScript()));
    auto client = connectLocal(id, false, nullptr, scriptFactory(clientScript()));
    QTRY_VERIFY(client->isOpen());
    QTRY_VERIFY(accepted.at(0) && accepted.at(0)->isOpen());
    QVERIFY(client->send({makeTag("DATA"), 3, 0, {'d'}}));
    Message got;
    QVERIFY(receiveWithin(*accepted.at(0), got));
    QCOMPARE(got.tag, makeTag("DATA"));
    // The policy refuses this tag: the channel fails.
    QVERIFY(client->send({makeTag("DENY"), 4, 0, {}}));
    QTRY_VERIFY(!accepted.at(0)->isOpen());
}

void tst_LocalChannel::breachesFailTheChannel_data()
{
    QTest::addColumn<int>("breach");
    QTest::newRow("message before the handshake") << 0;
    QTest::newRow("second handshake") << 1;
    QTest::newRow("handshake the policy rejects") << 2;
    QTest::newRow("handshake packet of 1026 bytes") << 3;
    QTest::newRow("frame that does not decode") << 4;
}

void tst_LocalChannel::breachesFailTheChannel()
{
    QFETCH(int, breach);
    const std::string id = uniqueId("breach");
    Accepted accepted;
    // Kept beside the factory, because its shared counter tells below how many packets were
    // checked.
    ScriptPolicy server = serverScript();
    auto listener = listenLocal(id, accepted.callback(), nullptr, scriptFactory(server));
    platform::PipeHandle raw = platform::openPipe(id);
    QVERIFY(raw.valid());
    const Bytes frame = encodeMessage({makeTag("DATA"), 1, 0, {}});
    // A leading 0 byte marks a handshake packet here, as in {0, 1}, which carries the payload {1}.
    // This one is therefore such a packet with 1025 payload bytes.
    Bytes tooLong(1026, 1);
    tooLong[0] = 0;
    // Each breach is followed by what would open the channel, had the breach been let through.
    std::vector<Bytes> packets;
    // In order: a message with no handshake before it, a handshake repeated after it was complete,
    // payload {7} that the script does not know, the overlong handshake, and a frame that lacks
    // its last byte after a valid handshake.
    switch (breach) {
    case 0: packets = {frame, {0, 1}}; break;
    case 1: packets = {{0, 1}, {0, 1}}; break;
    case 2: packets = {{0, 7}, {0, 1}}; break;
    case 3: packets = {tooLong, {0, 1}}; break;
    case 4: packets = {{0, 1}, Bytes(frame.begin(), frame.end() - 1)}; break;
    }
    packets.push_back(frame); // a fence: once it was checked, the packets before were handled
    for (const Bytes &packet : packets)
        writePacket(raw, packet);
    // The peer is checked for each packet, even after the breach. Three checks, two for the
    // packets of the row and one for the fence, mean that the first two are done with.
    QTRY_COMPARE(server.checks->load(), int(packets.size()));
    // The reader may get this far before the listener handed the channel over.
    QTRY_VERIFY(accepted.at(0));
    LocalMessageChannel *channel = accepted.at(0);
    QVERIFY(!channel->isOpen());
    QVERIFY(!channel->send({makeTag("DATA"), 1, 0, {}}));
}

void tst_LocalChannel::fullInboxFailsTheChannelButKeepsWhatCameBefore_data()
{
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<int>("fits");
    QTest::newRow("65th message") << 0 << 64;
    // The largest payload is 1048576 bytes, so four of them fill the 4194304 bytes exactly and the
    // fifth goes over, long before 64 messages are reached.
    QTest::newRow("above 4194304 bytes") << int(MaxPayload) << 4;
}

void tst_LocalChannel::fullInboxFailsTheChannelButKeepsWhatCameBefore()
{
    QFETCH(int, payloadSize);
    QFETCH(int, fits);
    const std::string id = uniqueId("inbox");
    Accepted accepted;
    auto listener = listenLocal(id, accepted.callback(), nullptr, nullptr);
    platform::PipeHandle raw = platform::openPipe(id);
    writePacket(raw, {}); // the policy-less opening
    QTRY_VERIFY(accepted.at(0) && accepted.at(0)->isOpen());
    // Runs to fits inclusive, so it writes one message too many: 65 in the first row, 5 in the
    // second.
    for (int i = 0; i <= fits; ++i)
        writePacket(raw,
                    encodeMessage({makeTag("DATA"), std::uint64_t(i + 1), 0, Bytes(std::size_t(payloadSize), 'x')}));
    // A full inbox does not fail the channel at once, since the reader first gives the owner time
    // to take something. Nothing is taken here, and the wait is longer than the usual one of the
    // macro.
    QTRY_VERIFY_WITH_TIMEOUT(!accepted.at(0)->isOpen(), 20000);
    Message got;
    for (int i = 0; i < fits; ++i) {
        QVERIFY2(accepted.at(0)->receive(got), qPrintable(QString::number(i)));
        QCOMPARE(got.id, quint64(i + 1));
    }
    // The message that went over the limit is gone; only those before it can be read.
    QVERIFY(!accepted.at(0)->receive(got));
}

// An owner that is late, not gone: the messages beyond the limit wait in the pipe until it takes
// some, and none is lost.
void tst_LocalChannel::fullInboxHoldsABurstBackWhileItsOwnerTakesMessages()
{
    // More than the 64 an inbox holds, so at least 36 messages have to wait outside it.
    constexpr int Count = 100;
    const std::string id = uniqueId("burst");
    Accepted accepted;
    auto listener = listenLocal(id, accepted.callback(), nullptr, nullptr);
    platform::PipeHandle raw = platform::openPipe(id);
    writePacket(raw, {});
    QTRY_VERIFY(accepted.at(0) && accepted.at(0)->isOpen());
    // The pipe holds the whole burst; the reader stops taking it at the limit.
    for (int i = 0; i < Count; ++i)
        writePacket(raw, encodeMessage({makeTag("DATA"), std::uint64_t(i + 1), 0, {}}));
    QTest::qWait(100); // the reader reaches the limit before anything is taken
    LocalMessageChannel *channel = accepted.at(0);
    Message got;
    for (int i = 0; i < Count; ++i) {
        QVERIFY2(receiveWithin(*channel, got), qPrintable(QString::number(i)));
        // Consecutive ids show that no message was dropped, doubled or moved while the reader was
        // held back.
        QCOMPARE(got.id, quint64(i + 1));
    }
    QVERIFY(channel->isOpen());
}

void tst_LocalChannel::rejectedPeerNeverOpens_data()
{
    QTest::addColumn<bool>("byVerifier");
    QTest::newRow("verifier") << true;
    QTest::newRow("policy") << false;
}

void tst_LocalChannel::rejectedPeerNeverOpens()
{
    QFETCH(bool, byVerifier);
    const std::string id = uniqueId("reject");
    Accepted accepted;
    ScriptPolicy server = serverScript();
    auto listener = listenLocal(id, accepted.callback(), nullptr, scriptFactory(server));
    ScriptPolicy script = clientScript();
    // Exactly one of the two checks rejects in each row: with a verifier the policy would accept
    // the peer, and without one the policy refuses it.
    script.acceptPeer = byVerifier;
    std::atomic<int> asked{0};
    PeerVerifier verifier;
    if (byVerifier) {
        verifier = [&](const xqj::common::security::CodeIdentity &identity) {
            ++asked;
            // Both ends live in this process, so the comparison is false and the peer is rejected.
            return identity.processId() != ::getpid();
        };
    }
    auto client = connectLocal(id, false, verifier, scriptFactory(script));
    // The client rejects the server's first packet before its policy sees it, and drops the
    // connection: no later packet is checked, and neither side opens.
    QTRY_COMPARE(byVerifier ? asked.load() : script.checks->load(), 1);
    QTRY_VERIFY(accepted.at(0));
    QTest::qWait(200); // time the server would need to answer, had the client gone on
    // Still one: the server sent its opening {9}, and an answer {2} would have raised the count
    // had the client's {1} gone through.
    QCOMPARE(byVerifier ? asked.load() : script.checks->load(), 1);
    QCOMPARE(script.handshakes->load(), 0);
    QVERIFY(!client->isOpen());
    QVERIFY(!accepted.at(0)->isOpen());
    QVERIFY(!client->send({makeTag("DATA"), 1, 0, {}}));
}

void tst_LocalChannel::creationErrors()
{
    const std::string id = uniqueId("errors");
    try {
        (void)listenLocal(id, {}, nullptr, nullptr);
        QFAIL("a listener without acceptance callback was made");
    } catch (const std::invalid_argument &e) {
        QCOMPARE(e.what(), errors::NoAcceptCallback);
    }
    Accepted accepted;
    // From here on somebody listens on the name, so the next failure can only come from the
    // factory that returns no policy.
    auto listener = listenLocal(id, accepted.callback(), nullptr, nullptr);
    try {
        (void)connectLocal(id, false, nullptr, [] { return std::unique_ptr<LocalChannelPolicy>(); });
        QFAIL("a channel without its policy was made");
    } catch (const std::runtime_error &e) {
        QCOMPARE(e.what(), errors::NoPolicy);
    }
    try {
        (void)connectLocal(id + "x", false, nullptr, nullptr);
        QFAIL("a channel to nobody was made");
    } catch (const std::runtime_error &e) {
        QCOMPARE(e.what(), errors::CannotOpenPipe);
    }
}

QTEST_GUILESS_MAIN(tst_LocalChannel)
#include "tst_localchannel.moc"
