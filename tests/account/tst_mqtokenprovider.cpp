// The access-token provider among consumers of one process (an in-process domain): who gets
// updates, token requests, acknowledgements, completions and the end of the provider.
// moc cannot parse the C++20 library headers these pull in.
#ifndef Q_MOC_RUN
#include "account/mqtokenprovider.h"
#include "common/transport/inprocessendpoint.h"
#include "tests/support/linkpeer.h"
#include "tests/support/logcapture.h"
#include "tests/support/taskrunner.h"
#endif

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>

#include <unistd.h>

using namespace xqj::common::transport;

namespace {

// The process id separates test processes that run at the same time, the counter separates tests
// within one: process 4242 gets "provider-test.4242.1", then "provider-test.4242.2". A shared name
// would let the peers of one test show up in another.
std::string uniqueDomain()
{
    static int counter = 0;
    return "provider-test." + std::to_string(::getpid()) + "." + std::to_string(++counter);
}

// Peers meet when their configurations name the same domain, so provider, consumers and listers of
// one test are all built from this with one string.
TransportBackendConfig domainConfig(const std::string &domain)
{
    TransportBackendConfig config;
    config.kind = TransportBackendConfig::InProcess;
    config.domainName = domain;
    config.payloadSize = 8192;
    return config;
}

Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// A program that takes tokens: announces its description and answers each update as told.
class Consumer
{
public:
    // Acknowledge replies with the update's own tag and no payload; WithPayload adds "thanks" to
    // that; OtherTag replies empty but under TokenReplyTag; Silent records the token and sends
    // nothing.
    enum class Answer { Acknowledge, WithPayload, OtherTag, Silent };

    Consumer(TaskRunner &runner, const std::string &domain, std::string_view description, Answer answer)
        : m_runner(runner)
        , m_answer(answer)
        , peer(domainConfig(domain), runner.executor())
    {
        // Subscribed before the topic is registered below, so an update sent as soon as the
        // description becomes known finds the handler in place.
        m_subscription = peer.onMessage([this](const TransportMessage &message) {
            // An acknowledgement carries TokenUpdateTag too, so the tag alone does not mark an
            // update: replyTo must also be 0, meaning the message answers nothing.
            if (message.tag != MQTokenProvider::TokenUpdateTag || message.replyTo != 0)
                return;
            // Recorded before the choice of answer, so a silent consumer still shows that the
            // update reached it.
            tokens.emplace_back(message.payload.begin(), message.payload.end());
            if (m_answer == Answer::Silent)
                return;
            Message ack;
            ack.tag = m_answer == Answer::OtherTag ? MQTokenProvider::TokenReplyTag : MQTokenProvider::TokenUpdateTag;
            // The id of the update ties the answer to it; the answer goes back to the peer the
            // update came from.
            ack.replyTo = message.id;
            if (m_answer == Answer::WithPayload)
                ack.payload = bytesOf("thanks");
            m_runner.start(peer.reply(std::int64_t(message.source), std::move(ack)));
        });
        // The task runs on while the constructor returns. Its result slot stays empty until
        // registration has ended, which announced() polls.
        m_announced = runner.start(peer.registerTopic(bytesOf(description)));
    }

    // The outer optional says that the registration has finished, the bool inside it whether it
    // succeeded; both are needed before a push can be expected to find this consumer.
    bool announced() const { return m_announced->has_value() && **m_announced; }

    // One entry for each update in order of arrival, empty tokens included.
    std::vector<std::string> tokens;

private:
    TaskRunner &m_runner;
    const Answer m_answer;

public:
    // The place in the member order matters: the peer is built before m_subscription, which comes
    // from it, and destroyed after it. The handler thus ends while the peer and the token list it
    // uses still exist.
    TransportPeer peer;

private:
    std::unique_ptr<TransportSubscription> m_subscription;
    std::shared_ptr<std::optional<bool>> m_announced;
};

// Records the completions of pushToken.
struct Completions
{
    std::vector<bool> results;
    // The returned callback holds a pointer to this object, so a Completions must stay where it is
    // for as long as the provider may still call it.
    MQTokenProvider::Completion make()
    {
        return [this](bool delivered) { results.push_back(delivered); };
    }
};

} // namespace

// Lets the enum travel through a QTest data column and QFETCH; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Consumer::Answer)

// Each provider gets an executor of its own: ending it ends that executor's dispatching.

class tst_MQTokenProvider : public QObject
{
    Q_OBJECT
private:
    // Installed once for the whole run and cleared before each test row, so counts of log lines
    // belong to the current row.
    std::unique_ptr<LogCapture> m_log;

    // The provider's peer id, as the directory lists it.
    static std::uint64_t providerId(TaskRunner &runner, TransportPeer &lister)
    {
        // The provider announces itself in the background, so the directory is asked anew up to
        // 100 times with 20 ms between tries. The result is 0 if a listing does not finish within
        // 20 s or the topic never appears; callers check for that.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto list = runner.start(lister.peers());
            if (!QTest::qWaitFor([&] { return list->has_value(); }, 20000))
                return 0;
            for (const PeerInfo &info : **list) {
                if (info.description == bytesOf(MQTokenProvider::ProviderTopic))
                    return info.id;
            }
            QTest::qWait(20);
        }
        return 0;
    }

private slots:
    void initTestCase() { m_log = std::make_unique<LogCapture>(); }
    void init() { m_log->clear(); }

    void consumerDescription_data();
    void consumerDescription();
    void tokenRequests();
    void expiredTokenIsAnsweredEmptyThenPushed();
    void acknowledgement_data();
    void acknowledgement();
    void completionRunsOnceForTheLatestPush();
    void destroyingWhileWaitingOnConsumers();
};

// The comparison of descriptions is expected to be exact: one changed, added or missing byte
// leaves the consumer unserved.
void tst_MQTokenProvider::consumerDescription_data()
{
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<bool>("served");
    const QByteArray exact(MQTokenProvider::ConsumerTopic.data(), qsizetype(MQTokenProvider::ConsumerTopic.size()));
    QTest::newRow("exact") << exact << true;
    // Relies on the topic containing "v1"; if that text went, replace() would change nothing and
    // this row would contradict the first.
    QTest::newRow("one byte differs") << QByteArray(exact).replace("v1", "v2") << false;
    QTest::newRow("longer") << exact + "x" << false;
    QTest::newRow("shorter") << exact.chopped(1) << false;
    QTest::newRow("the provider's own topic") << QByteArray("xqj.raduziver.access-token.v1") << false;
}

void tst_MQTokenProvider::consumerDescription()
{
    QFETCH(QByteArray, description);
    QFETCH(bool, served);
    TaskRunner runner;
    const std::string domain = uniqueDomain();
    MQTokenProvider provider(
        domainConfig(domain), [] { return std::string("token-1"); }, xqj::async::MainThreadExecutor());
    Consumer consumer(runner, domain, description.toStdString(), Consumer::Answer::Acknowledge);
    // The push must come after the announcement has finished, or a row that expects delivery could
    // run before the consumer is listed.
    QTRY_VERIFY_WITH_TIMEOUT(consumer.announced(), 20000);

    Completions completions;
    provider.pushToken(completions.make());
    // The completion is expected in the unserved rows as well: with no matching consumer it still
    // runs, with false.
    QTRY_COMPARE_WITH_TIMEOUT(completions.results.size(), std::size_t(1), 20000);
    QCOMPARE(completions.results.front(), served);
    QCOMPARE(!consumer.tokens.empty(), served);
    // How many updates arrive is left open; what counts is that each carried the getter's token.
    for (const std::string &token : consumer.tokens)
        QCOMPARE(token, std::string("token-1"));
}

void tst_MQTokenProvider::tokenRequests()
{
    TaskRunner runner;
    const std::string domain = uniqueDomain();
    // Declared before the provider, whose getter writes to it by reference, so it outlives the
    // provider.
    int asked = 0;
    MQTokenProvider provider(
        domainConfig(domain),
        [&asked] {
            ++asked;
            return std::string("token-2");
        },
        xqj::async::MainThreadExecutor());
    // Takes part in the domain just to read the directory; the requests themselves come from the
    // LinkPeer below, which sets message ids and replyTo by hand.
    TransportPeer lister(domainConfig(domain), runner.executor());
    const std::uint64_t providerPeer = providerId(runner, lister);
    // 0 is the helper's sign of failure; the test rules out 1 as a provider's id too.
    QVERIFY(providerPeer > 1);
    LinkPeer requester(makeInProcessEndpoint(domain));
    QTRY_VERIFY_WITH_TIMEOUT(requester.registered(), 20000);

    // An "AUTH" that is itself an answer is no request; the payload of a request plays no part.
    QVERIFY(requester.sendTo(std::int64_t(providerPeer), {MQTokenProvider::TokenRequestTag, 10, 5, bytesOf("x")}));
    // Id 11 with replyTo 0 makes this a request. It is sent after the message with id 10 and
    // replyTo 5, so the wait below ends on the answer to the later of the two.
    QVERIFY(requester.sendTo(std::int64_t(providerPeer), {MQTokenProvider::TokenRequestTag, 11, 0, bytesOf("y")}));
    QTRY_VERIFY_WITH_TIMEOUT(!requester.received.empty() && requester.received.back().replyTo == 11, 20000);
    const TransportMessage answer = requester.received.back();
    QCOMPARE(answer.tag, MQTokenProvider::TokenReplyTag);
    QCOMPARE(answer.source, providerPeer);
    QCOMPARE(answer.payload, bytesOf("token-2"));
    QVERIFY(answer.id != 0);
    for (const TransportMessage &message : requester.received)
        QVERIFY(message.replyTo != 5);
    // A lower bound, since the test does not fix how often the provider asks its getter.
    QVERIFY(asked >= 1);
}

void tst_MQTokenProvider::expiredTokenIsAnsweredEmptyThenPushed()
{
    TaskRunner runner;
    const std::string domain = uniqueDomain();
    std::string token; // expired: the getter has none and asks for a refresh
    int refreshes = 0;
    MQTokenProvider provider(
        domainConfig(domain),
        [&] {
            // The getter reads the variable anew at each call, so the test can change the token
            // later; calls that find it empty are counted as requests for a refresh.
            if (token.empty())
                ++refreshes;
            return token;
        },
        xqj::async::MainThreadExecutor());
    Consumer consumer(runner, domain, MQTokenProvider::ConsumerTopic, Consumer::Answer::Acknowledge);
    QTRY_VERIFY_WITH_TIMEOUT(consumer.announced(), 20000);
    const std::uint64_t providerPeer = providerId(runner, consumer.peer);
    QVERIFY(providerPeer > 1);

    Message request;
    request.tag = MQTokenProvider::TokenRequestTag;
    const auto answer = runner.start(consumer.peer.request(std::int64_t(providerPeer), std::move(request), 5000));
    // Two levels again: first the task has to finish, then its value says whether an answer came
    // at all. An empty payload is an answer, and differs from none.
    QTRY_VERIFY_WITH_TIMEOUT(answer->has_value(), 20000);
    QVERIFY(answer->value());
    QCOMPARE(answer->value()->tag, MQTokenProvider::TokenReplyTag);
    QVERIFY(answer->value()->payload.empty());
    QVERIFY(refreshes >= 1);

    // The refresh succeeds: the sign-in side pushes the new token.
    token = "fresh";
    // The token is set before the push so that the getter returns it when asked. The completion
    // argument may be left out.
    provider.pushToken();
    // The last entry is compared, because updates with the still empty token may have come before
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(!consumer.tokens.empty() && consumer.tokens.back() == "fresh", 20000);
}

void tst_MQTokenProvider::acknowledgement_data()
{
    QTest::addColumn<Consumer::Answer>("answer");
    // QTest stores a string literal streamed into a row as a QString, so the column has that type
    // and the test converts it.
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("delivered");
    // Delivery needs three things at once: the right tag, an empty payload and a token that is not
    // empty. Each of the other rows breaks one of them or sends no answer.
    QTest::newRow("empty acknowledgement") << Consumer::Answer::Acknowledge << "token-3" << true;
    QTest::newRow("acknowledgement with a payload") << Consumer::Answer::WithPayload << "token-3" << false;
    QTest::newRow("answer with another tag") << Consumer::Answer::OtherTag << "token-3" << false;
    QTest::newRow("no answer") << Consumer::Answer::Silent << "token-3" << false;
    // Acknowledged, but there was no token to hand over.
    QTest::newRow("empty token") << Consumer::Answer::Acknowledge << "" << false;
}

void tst_MQTokenProvider::acknowledgement()
{
    QFETCH(Consumer::Answer, answer);
    QFETCH(QString, token);
    QFETCH(bool, delivered);
    TaskRunner runner;
    const std::string domain = uniqueDomain();
    MQTokenProvider provider(
        domainConfig(domain), [&] { return token.toStdString(); }, xqj::async::MainThreadExecutor());
    Consumer consumer(runner, domain, MQTokenProvider::ConsumerTopic, answer);
    QTRY_VERIFY_WITH_TIMEOUT(consumer.announced(), 20000);

    Completions completions;
    provider.pushToken(completions.make());
    QTRY_COMPARE_WITH_TIMEOUT(completions.results.size(), std::size_t(1), 20000);
    QCOMPARE(completions.results.front(), delivered);
    QVERIFY(!consumer.tokens.empty());
    QCOMPARE(consumer.tokens.back(), token.toStdString());
    // Acknowledged and delivered are not the same. With the empty token the consumer acknowledges,
    // so no line is logged, yet the completion gets false.
    const bool acknowledged = answer == Consumer::Answer::Acknowledge;
    QCOMPARE(m_log->count("Raduziver token update was not acknowledged") > 0, !acknowledged);
}

void tst_MQTokenProvider::completionRunsOnceForTheLatestPush()
{
    TaskRunner runner;
    const std::string domain = uniqueDomain();
    MQTokenProvider provider(
        domainConfig(domain), [] { return std::string("token-4"); }, xqj::async::MainThreadExecutor());
    Consumer consumer(runner, domain, MQTokenProvider::ConsumerTopic, Consumer::Answer::Acknowledge);
    QTRY_VERIFY_WITH_TIMEOUT(consumer.announced(), 20000);

    Completions replaced;
    Completions latest;
    // Three pushes follow each other without the event loop running between them. The provider
    // keeps the completion of the latest push; the first one is dropped and never called.
    provider.pushToken(replaced.make());
    provider.pushToken();
    provider.pushToken(latest.make());
    QTRY_COMPARE_WITH_TIMEOUT(latest.results, std::vector<bool>{true}, 20000);

    // Later updates leave it alone.
    const std::size_t before = consumer.tokens.size();
    provider.pushToken();
    // Waiting for a further update shows that the fourth push was carried out before the
    // completions are looked at again.
    QTRY_VERIFY_WITH_TIMEOUT(consumer.tokens.size() > before, 20000);
    QCOMPARE(latest.results, std::vector<bool>{true});
    QVERIFY(replaced.results.empty());
}

void tst_MQTokenProvider::destroyingWhileWaitingOnConsumers()
{
    TaskRunner runner;
    const std::string domain = uniqueDomain();
    // Held by pointer so that the test can end the provider in the middle of an update.
    auto provider = std::make_unique<MQTokenProvider>(
        domainConfig(domain), [] { return std::string("token-5"); }, xqj::async::MainThreadExecutor());
    // Ten consumers that never answer: one update waits 500 ms on each.
    std::vector<std::unique_ptr<Consumer>> consumers;
    for (int i = 0; i < 10; ++i)
        consumers.push_back(
            std::make_unique<Consumer>(runner, domain, MQTokenProvider::ConsumerTopic, Consumer::Answer::Silent));
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(consumers.begin(), consumers.end(), [](const auto &c) { return c->announced(); }), 20000);
    // Updates that arrived while the consumers were still announcing themselves are forgotten, so
    // the checks below speak of the push alone.
    for (auto &consumer : consumers)
        consumer->tokens.clear();
    Completions completions;
    provider->pushToken(completions.make());
    // One consumer having the token means that the update has begun and is now waiting for an
    // answer that will not come.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(consumers.begin(), consumers.end(), [](const auto &c) { return !c->tokens.empty(); }), 20000);

    QElapsedTimer clock;
    clock.start();
    provider.reset();
    // The wait on a consumer ended at once (the update would have run 5 s), without a report.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    // Ending the provider drops the completion instead of calling it with false.
    QVERIFY(completions.results.empty());
    // At least one consumer was not reached, so the round was cut short rather than run to its
    // end.
    QVERIFY(std::any_of(consumers.begin(), consumers.end(), [](const auto &c) { return c->tokens.empty(); }));
}

QTEST_GUILESS_MAIN(tst_MQTokenProvider)
#include "tst_mqtokenprovider.moc"
