// The auth-broker client: HMAC-SHA256, the handshake code, the client's side of the challenge
// handshake (against the broker's side the test broker plays), the broker's pipe name and the
// transport configuration.
#include "common/auth/authbrokerclient.h"
#include "tests/support/tokenbroker/brokerchallengepolicy.h"

#include <QByteArray>
#include <QTest>

#include <stdexcept>

#include <unistd.h>

using namespace xqj::common;
using namespace xqj::common::auth;
using transport::Bytes;

namespace {

// toHex() yields lower-case digits, so the expected values in this test have to be lower case too.
QByteArray hex(const Mac &mac)
{
    return QByteArray(reinterpret_cast<const char *>(mac.data()), qsizetype(mac.size())).toHex();
}

// The bytes count up from first: testKey() is 0, 1, 2 and so on, testKey(1) is 1, 2, 3, so the two
// differ at every position.
SharedKey testKey(std::uint8_t first = 0)
{
    SharedKey key;
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = std::uint8_t(first + i);
    return key;
}

// Takes eight characters and their terminating zero, so a literal of another length does not
// compile. The zero is not copied.
MacLabel label(const char (&text)[9])
{
    MacLabel result;
    std::copy(text, text + 8, result.begin());
    return result;
}

// Runs from 0xc0 to 0xcf and starts over after 16 bytes, so the byte at index 17 is 0xc1 again.
Challenge testChallenge()
{
    Challenge challenge;
    for (std::size_t i = 0; i < challenge.size(); ++i)
        challenge[i] = std::uint8_t(0xc0 + i % 16);
    return challenge;
}

// What one handshake payload did to a policy.
enum class Outcome { Rejected, Reply, Authenticated };

// An empty result is a rejection. The authenticated flag is looked at before any reply, so a
// result that has both, like the broker's confirmation, counts as Authenticated.
Outcome outcomeOf(const std::optional<transport::HandshakeResult> &result)
{
    if (!result)
        return Outcome::Rejected;
    return result->authenticated ? Outcome::Authenticated : Outcome::Reply;
}

} // namespace

// Needed to carry a list of outcomes through addColumn() and QFETCH. The macro has to stand at
// global scope, hence after the anonymous namespace is closed.
Q_DECLARE_METATYPE(Outcome)

class tst_AuthBroker : public QObject
{
    Q_OBJECT
private slots:
    void hmacMatchesTheRfcVectors_data();
    void hmacMatchesTheRfcVectors();
    void handshakeCode();
    void clientHandshake_data();
    void clientHandshake();
    void handshakeAgainstTheBrokersSide_data();
    void handshakeAgainstTheBrokersSide();
    void endpointAndConfiguration();
    void badDomainsAreRefused_data();
    void badDomainsAreRefused();
};

void tst_AuthBroker::hmacMatchesTheRfcVectors_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("mac");
    // RFC 4231, test cases 1, 2 and 6 (a key longer than the block).
    QTest::newRow("case 1") << QByteArray(20, '\x0b') << QByteArray("Hi There")
                            << QByteArray("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    QTest::newRow("case 2") << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
                            << QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    QTest::newRow("case 6") << QByteArray(131, '\xaa')
                            << QByteArray("Test Using Larger Than Block-Size Key - Hash Key First")
                            << QByteArray("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    QTest::newRow("empty key and data") << QByteArray() << QByteArray()
                                        << QByteArray(
                                               "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

void tst_AuthBroker::hmacMatchesTheRfcVectors()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, mac);
    // For the empty row, constData() still points at a terminating zero, so both pointers are
    // valid and only the lengths are 0.
    const Mac result = hmacSha256(reinterpret_cast<const std::uint8_t *>(key.constData()), std::size_t(key.size()),
                                  reinterpret_cast<const std::uint8_t *>(data.constData()), std::size_t(data.size()));
    QCOMPARE(hex(result), mac);
}

void tst_AuthBroker::handshakeCode()
{
    // The label, the version byte, the role byte, then the challenge.
    const Mac code = computeHandshakeMac(testKey(), label("XQJAUTH1"), TokenRole::Client, testChallenge());
    QCOMPARE(hex(code), QByteArray("0e072eec3f961707b804a092c7740e041861b8014c874cf8a8f875d1b316f214"));
    QCOMPARE(computeHandshakeMac(testKey(), label("XQJAUTH1"), TokenRole::Client, testChallenge()), code);
    // Only the role byte differs from the first call, 2 in place of the client's 1, yet the code
    // is another one. A code made for one role therefore does not fit the other.
    QCOMPARE(hex(computeHandshakeMac(testKey(), label("XQJAUTH1"), TokenRole(2), testChallenge())),
             QByteArray("3adc537b35513d6fd4f27d79d34cb982c5db0be5124b390c2b1fe5d449fd91df"));
    // One changed character in the label, and then a key shifted by one, must each lead to a
    // different code.
    QVERIFY(computeHandshakeMac(testKey(), label("XQJAUTH2"), TokenRole::Client, testChallenge()) != code);
    QVERIFY(computeHandshakeMac(testKey(1), label("XQJAUTH1"), TokenRole::Client, testChallenge()) != code);
}

void tst_AuthBroker::clientHandshake_data()
{
    QTest::addColumn<QList<QByteArray>>("payloads");
    QTest::addColumn<int>("elapsedMs"); // between the policy's creation and the first payload
    QTest::addColumn<QList<Outcome>>("outcomes");

    // One version byte and 32 challenge bytes make 33. The rows below derive their wrong lengths
    // from it: chopped(1) leaves 32, one more zero byte makes 34.
    const QByteArray challenge = QByteArray(1, '\x01') + QByteArray(32, '\x5a');
    const QByteArray confirm(1, '\x01');
    using P = QList<QByteArray>;
    using O = QList<Outcome>;
    // Payloads and outcomes are matched by index, so both lists of a row need the same length.
    QTest::newRow("challenge, confirmation") << P{challenge, confirm} << 0 << O{Outcome::Reply, Outcome::Authenticated};
    QTest::newRow("challenge of 32 bytes") << P{challenge.chopped(1)} << 0 << O{Outcome::Rejected};
    QTest::newRow("challenge of 34 bytes") << P{challenge + '\x00'} << 0 << O{Outcome::Rejected};
    QTest::newRow("confirmation first") << P{confirm} << 0 << O{Outcome::Rejected};
    QTest::newRow("second challenge") << P{challenge, challenge} << 0 << O{Outcome::Reply, Outcome::Rejected};
    QTest::newRow("other version") << P{QByteArray(1, '\x02') + QByteArray(32, '\x5a')} << 0 << O{Outcome::Rejected};
    QTest::newRow("empty") << P{QByteArray()} << 0 << O{Outcome::Rejected};
    // The time limit excludes its end: at 9999 ms the handshake still goes through, at 10000 ms
    // the same challenge is refused.
    QTest::newRow("just in time") << P{challenge, confirm} << 9999 << O{Outcome::Reply, Outcome::Authenticated};
    QTest::newRow("10 s late") << P{challenge} << 10000 << O{Outcome::Rejected};
}

void tst_AuthBroker::clientHandshake()
{
    QFETCH(QList<QByteArray>, payloads);
    QFETCH(int, elapsedMs);
    QFETCH(QList<Outcome>, outcomes);

    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    // The lambda holds a reference to now, so moving that variable moves the policy's time and the
    // test does not have to wait.
    const SteadyClock clock = [&now] { return now; };
    // tokenClientPolicy() returns a factory, and the last pair of parentheses calls it. The
    // policy's time starts here, before now is moved.
    const auto policy = tokenClientPolicy(TokenRole::Client, testKey(), label("XQJAUTH1"), {}, clock)();
    QCOMPARE(policy->initialHandshake(), (Bytes{0x01, 0x01}));
    // Time moves once, ahead of the first payload. The payloads of a row then all arrive at the
    // same moment.
    now += std::chrono::milliseconds(elapsedMs);

    for (int i = 0; i < payloads.size(); ++i) {
        // Checked ahead of each payload, so it also covers the state after a Reply: answering the
        // challenge does not yet let messages through, the broker's confirmation has to come
        // first.
        QVERIFY(!policy->allowMessage({}));
        const Bytes payload(payloads[i].begin(), payloads[i].end());
        const auto result = policy->onHandshake(payload);
        QCOMPARE(outcomeOf(result), outcomes[i]);
        if (outcomeOf(result) == Outcome::Reply) {
            // The answer: version, role, and the code over the challenge.
            Challenge challenge;
            // Skips the version byte. Only payloads with the expected outcome Reply get here, and
            // in these rows they are the 33-byte ones, so 32 bytes are copied.
            std::copy(payload.begin() + 1, payload.end(), challenge.begin());
            const Mac code = computeHandshakeMac(testKey(), label("XQJAUTH1"), TokenRole::Client, challenge);
            Bytes expected{0x01, 0x01};
            expected.insert(expected.end(), code.begin(), code.end());
            QCOMPARE(result->reply, std::optional<Bytes>(expected));
        }
        if (outcomeOf(result) == Outcome::Authenticated)
            QVERIFY(!result->reply);
    }
    // Covers rejection as well: in the row with a second challenge the first one was answered, but
    // the policy still refuses messages at the end.
    QCOMPARE(policy->allowMessage({}), outcomes.last() == Outcome::Authenticated);
}

void tst_AuthBroker::handshakeAgainstTheBrokersSide_data()
{
    // First byte of the broker's testKey(). The client's key starts at 0, so 1 gives the broker a
    // different key.
    QTest::addColumn<int>("brokerKeyStart");
    QTest::addColumn<QByteArray>("brokerLabel");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("same key and label") << 0 << QByteArray("XQJAUTH1") << true;
    QTest::newRow("other key") << 1 << QByteArray("XQJAUTH1") << false;
    QTest::newRow("other label") << 0 << QByteArray("XQJAUTH9") << false;
}

void tst_AuthBroker::handshakeAgainstTheBrokersSide()
{
    QFETCH(int, brokerKeyStart);
    QFETCH(QByteArray, brokerLabel);
    QFETCH(bool, accepted);
    MacLabel serverLabel;
    // label() needs a literal, so the fetched text is copied here instead. Each row has to supply
    // eight characters, the number label() copies.
    std::copy(brokerLabel.begin(), brokerLabel.end(), serverLabel.begin());
    BrokerChallengePolicy broker(testKey(std::uint8_t(brokerKeyStart)), serverLabel);
    const auto client = tokenClientPolicy(TokenRole::Client, testKey(), label("XQJAUTH1"), {})();

    // Each side's first packet crosses the other's; then the client answers the challenge.
    QCOMPARE(outcomeOf(broker.onHandshake(client->initialHandshake())), Outcome::Reply);
    // The client answers under a wrong key or label too, because the challenge itself does not
    // reveal the mismatch. It shows when the broker checks the code, which is why the rows differ
    // only from the confirmation on.
    const auto answer = client->onHandshake(broker.initialHandshake());
    QCOMPARE(outcomeOf(answer), Outcome::Reply);
    const auto confirmation = broker.onHandshake(*answer->reply);
    QCOMPARE(outcomeOf(confirmation), accepted ? Outcome::Authenticated : Outcome::Rejected);
    // A rejection is an empty optional, so the lines below must not be reached with one: they
    // dereference confirmation.
    if (!accepted)
        return;
    QCOMPARE(confirmation->reply, std::optional<Bytes>(Bytes{0x01}));
    // The broker is authenticated first, by the client's code. The client follows when it gets the
    // one-byte confirmation, and only then do both sides allow messages.
    QCOMPARE(outcomeOf(client->onHandshake(*confirmation->reply)), Outcome::Authenticated);
    QVERIFY(client->allowMessage({}) && broker.allowMessage({}));
}

void tst_AuthBroker::endpointAndConfiguration()
{
    // The user id takes the place of the user's SID: the system account's name ends in ".0".
    QCOMPARE(authBrokerEndpoint("example.xqj", "0"), std::string("example.xqj.auth-broker.0"));
    // Without a second argument the name ends in the real user id of the calling process.
    QCOMPARE(authBrokerEndpoint("example.xqj"), "example.xqj.auth-broker." + std::to_string(::getuid()));

    AuthBrokerSettings settings;
    settings.reversedDomain = "example.xqj";
    settings.sharedKey = testKey();
    settings.macLabel = label("XQJAUTH1");
    const transport::TransportBackendConfig config = authBrokerConfig(settings);
    QCOMPARE(config.kind, std::int32_t(transport::TransportBackendConfig::Local));
    QCOMPARE(config.payloadSize, std::uint64_t(8192));
    QCOMPARE(config.endpointId, authBrokerEndpoint("example.xqj"));
    QVERIFY(config.domainName.empty());
    QVERIFY(!config.peerVerifier);
    QVERIFY(config.policyFactory);
    // Every channel gets a policy of its own.
    const auto first = config.policyFactory();
    const auto second = config.policyFactory();
    // A policy carries the progress of one handshake, as the refused second challenge in
    // clientHandshake() shows. Two channels sharing one would disturb each other.
    QVERIFY(first && second && first != second);
    QVERIFY(transport::makeEndpoint(config, false));
}

// The domain becomes the front part of the endpoint name, as in "example.xqj.auth-broker.0", so
// whatever these rows contain would end up in that name.
void tst_AuthBroker::badDomainsAreRefused_data()
{
    QTest::addColumn<QString>("domain");
    QTest::newRow("empty") << "";
    QTest::newRow("slash") << "example.xqj/../x";
    QTest::newRow("blank") << "example xqj";
    QTest::newRow("not ASCII") << QStringLiteral("example.xqj\u00e4");
}

void tst_AuthBroker::badDomainsAreRefused()
{
    QFETCH(QString, domain);
    AuthBrokerSettings settings;
    // toStdString() encodes as UTF-8, so the last row's final letter arrives as the two bytes 0xc3
    // 0xa4.
    settings.reversedDomain = domain.toStdString();
    // The refusal has to come while the configuration is built, before an endpoint can be made
    // from it.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, authBrokerConfig(settings));
}

QTEST_GUILESS_MAIN(tst_AuthBroker)
#include "tst_authbroker.moc"
