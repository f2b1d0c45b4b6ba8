/*
 * Asks who is at the other end of a pipe and whether that program meets a requirement on signer
 * and file name, using real second processes. initTestCase() creates two signing authorities and
 * the signed, unsigned and foreign copies of a host program that most process tests start.
 * startListening() runs one and waits for an echo before the identity is read from the pipe. The
 * cache tests start no process: they count how often SignatureVerdictCache has to call the verify
 * function.
 */
#include "common/security/codeidentity.h"
#include "common/security/signatureverdictcache.h"
#include "platform/localpipe.h"
#include "tests/common/transporthostprocess.h"
#include "tests/support/codesigning.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <memory>

#include <unistd.h>

using testsupport::TestSigningAuthority;
using xqj::common::security::CodeIdentity;
using xqj::common::security::CodeSignatureRequirement;
using xqj::common::security::SignatureVerdictCache;

namespace {

// Has to match the file name that initTestCase() spells out again for its copies.
const QString BrokerName = QStringLiteral("OrvaneMarquelAuthHelper");

// The process id keeps parallel runs apart, the counter keeps calls within one run apart. With
// process id 412, a first call for "real" gives "orv-test.identity.real.412.1".
std::string uniqueId(const char *what)
{
    static std::atomic<int> counter{0};
    return std::string("orv-test.identity.") + what + "." + std::to_string(::getpid()) + "."
        + std::to_string(++counter);
}

// Sends a packet and waits for its echo: the other end has then taken the connection.
bool echoes(const platform::PipeHandle &pipe)
{
    // Contains zero bytes, so its length is taken with sizeof and not with a string function.
    const char packet[] = {0, 0, 0, 1, 'x'};
    const platform::PipeBuffer buffer{packet, sizeof packet};
    if (platform::writePipeNow(pipe, &buffer, 1) != long(sizeof packet))
        return false;
    // Nothing here triggers it, so this function sets no time limit of its own on the wait.
    platform::PipeCancel cancel;
    std::size_t total = 0;
    char reply[sizeof packet];
    // The echo may come in pieces, so reading goes on until five bytes are in. They are counted,
    // not compared. A read of 0 bytes has to end the loop, or it would spin without progress.
    while (total < sizeof packet) {
        std::size_t got = 0;
        if (platform::readPipe(pipe, reply + total, sizeof reply - total, got, cancel) != platform::PipeIo::Done
            || got == 0)
            return false;
        total += got;
    }
    return true;
}

} // namespace

class tst_CodeIdentity : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // The tests share one process-wide cache. Without this, a verdict reached in an earlier row
    // could answer for a later one.
    void init() { SignatureVerdictCache::processWide().clear(); }
    void identityOfARealSecondProcess_data();
    void identityOfARealSecondProcess();
    void pathSwappedLaterDoesNotChangeTheVerdict();
    void endedProcessHasNoIdentity();
    void processNotBoundToThePipeIsRefused_data();
    void processNotBoundToThePipeIsRefused();
    void verdictCacheKeysOnProcessFileAndRequirement_data();
    void verdictCacheKeysOnProcessFileAndRequirement();
    void verdictCacheIsBounded();

private:
    // Starts a copy of the host program as a listener and opens a pipe to it.
    bool startListening(TransportHostProcess &host, const std::string &id, platform::PipeHandle &pipe);
    CodeSignatureRequirement requirement(const QString &signer, const QString &executable) const;

    QString m_programs;
    // The trusted authority: requirement() names its trust anchor file.
    std::unique_ptr<TestSigningAuthority> m_authority;
    // Issues a certificate with the same common name as the maker's, but no requirement here names
    // it as trusted.
    std::unique_ptr<TestSigningAuthority> m_foreign;
};

void tst_CodeIdentity::initTestCase()
{
    testsupport::resetTestRoot();
    const QString root = testsupport::testRoot();
    m_programs = root + QStringLiteral("/programs");
    m_authority = std::make_unique<TestSigningAuthority>(root + QStringLiteral("/ca"));
    m_foreign = std::make_unique<TestSigningAuthority>(root + QStringLiteral("/foreign"), QStringLiteral("Foreign CA"));
    QVERIFY2(m_authority->isValid(), qPrintable(m_authority->error()));
    QVERIFY2(m_foreign->isValid(), qPrintable(m_foreign->error()));
    // The organisation differs from the common name on purpose of the rows below: they ask for
    // "XQJ", which is the CN part, and this copy has to satisfy them.
    QVERIFY(m_authority->addSigner(QStringLiteral("maker"), QStringLiteral("/O=XQJ Org/CN=XQJ")));
    QVERIFY(m_authority->addSigner(QStringLiteral("lower"), QStringLiteral("/CN=xqj")));
    QVERIFY(m_authority->addSigner(QStringLiteral("other"), QStringLiteral("/CN=Someone Else")));
    QVERIFY(m_foreign->addSigner(QStringLiteral("maker"), QStringLiteral("/CN=XQJ")));
    const QString host = QStringLiteral(ORV_TRANSPORTHOST);
    struct Copy
    {
        // One folder per copy, because most copies share the file name. The test rows refer to
        // them as folder/name.
        const char *folder;
        const char *name;
        TestSigningAuthority *authority;
        const char *signer;
    };
    const Copy copies[] = {
        {"maker", "OrvaneMarquelAuthHelper", m_authority.get(), "maker"},
        {"renamed", "SomethingElse", m_authority.get(), "maker"},
        {"unsigned", "OrvaneMarquelAuthHelper", m_authority.get(), ""},
        {"other", "OrvaneMarquelAuthHelper", m_authority.get(), "other"},
        {"lower", "OrvaneMarquelAuthHelper", m_authority.get(), "lower"},
        {"foreign", "OrvaneMarquelAuthHelper", m_foreign.get(), "maker"},
    };
    // A signed program that is no listener: it only sleeps.
    QVERIFY(QDir().mkpath(m_programs + QStringLiteral("/sleeper")));
    QVERIFY(m_authority->copySigned(testsupport::binDir() + QStringLiteral("/orv_setupstub"),
                                    m_programs + QStringLiteral("/sleeper/OrvaneMarquelAuthHelper"),
                                    QStringLiteral("maker")));
    for (const Copy &c : copies) {
        const QString folder = m_programs + QLatin1Char('/') + QLatin1String(c.folder);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY2(
            c.authority->copySigned(host, folder + QLatin1Char('/') + QLatin1String(c.name), QLatin1String(c.signer)),
            qPrintable(c.authority->error()));
    }
}

// Trust is anchored in m_authority whatever the arguments are, which is why the foreign copy fails
// although its common name is right. The names become UTF-16, the path takes the file system's
// encoding.
CodeSignatureRequirement tst_CodeIdentity::requirement(const QString &signer, const QString &executable) const
{
    CodeSignatureRequirement r;
    r.signerName = signer.toStdU16String();
    r.executableName = executable.toStdU16String();
    r.trustAnchorFile = QFile::encodeName(m_authority->trustAnchorFile()).toStdString();
    return r;
}

// Stops at the first step that fails, and pipe may then be invalid. The caller has to keep host in
// scope while it works with the pipe, since the identity is that of the running process.
bool tst_CodeIdentity::startListening(TransportHostProcess &host, const std::string &id, platform::PipeHandle &pipe)
{
    if (!host.start(QStringLiteral("listen"), QString::fromStdString(id)))
        return false;
    pipe = platform::openPipe(id);
    return pipe.valid() && echoes(pipe);
}

void tst_CodeIdentity::identityOfARealSecondProcess_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("signer");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<bool>("satisfied");
    const QString broker = QStringLiteral("maker/OrvaneMarquelAuthHelper");
    QTest::newRow("signed by the maker") << broker << "XQJ" << BrokerName << true;
    // File names are compared without regard to case, signer names exactly:
    // "orvanemarquelauthhelper" passes here, while "xqj" is refused below.
    QTest::newRow("executable name in other case") << broker << "XQJ" << BrokerName.toLower() << true;
    QTest::newRow("any executable name") << broker << "XQJ" << QString() << true;
    QTest::newRow("another executable name") << "renamed/SomethingElse"
                                             << "XQJ" << BrokerName << false;
    // The two fields differ when left empty: without an executable name any file name will do,
    // without a signer even the properly signed broker fails.
    QTest::newRow("no signer required") << broker << QString() << BrokerName << false;
    QTest::newRow("signer name in other case") << broker << "xqj" << BrokerName << false;
    QTest::newRow("signer lower-case, required upper") << "lower/OrvaneMarquelAuthHelper"
                                                       << "XQJ" << BrokerName << false;
    QTest::newRow("unsigned") << "unsigned/OrvaneMarquelAuthHelper"
                              << "XQJ" << BrokerName << false;
    QTest::newRow("another signer") << "other/OrvaneMarquelAuthHelper"
                                    << "XQJ" << BrokerName << false;
    // The certificate says CN=XQJ like the maker's. Only the authority behind it makes the
    // difference.
    QTest::newRow("signer of an untrusted authority") << "foreign/OrvaneMarquelAuthHelper"
                                                      << "XQJ" << BrokerName << false;
}

void tst_CodeIdentity::identityOfARealSecondProcess()
{
    QFETCH(QString, program);
    QFETCH(QString, signer);
    QFETCH(QString, executable);
    QFETCH(bool, satisfied);
    TransportHostProcess host(m_programs + QLatin1Char('/') + program);
    platform::PipeHandle pipe;
    QVERIFY(startListening(host, uniqueId("real"), pipe));
    const auto identity = xqj::common::security::codeIdentityForNamedPipe(pipe, false);
    QVERIFY(identity);
    // The identity was derived from the pipe alone, so the process id that the test knows from
    // starting the host is an independent check.
    QCOMPARE(identity->processId(), host.pid());
    QCOMPARE(QString::fromStdString(identity->executablePath()), m_programs + QLatin1Char('/') + program);
    QCOMPARE(identity->satisfies(requirement(signer, executable)), satisfied);
    // Asked again, the verdict comes from the cache and is the same.
    QCOMPARE(identity->satisfies(requirement(signer, executable)), satisfied);
}

void tst_CodeIdentity::pathSwappedLaterDoesNotChangeTheVerdict()
{
    // A folder of its own, since the test ruins the copy and the other tests still need theirs.
    const QString folder = m_programs + QStringLiteral("/swapped");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QLatin1Char('/') + BrokerName;
    QVERIFY(m_authority->copySigned(QStringLiteral(ORV_TRANSPORTHOST), path, QStringLiteral("maker")));
    TransportHostProcess host(path);
    platform::PipeHandle pipe;
    QVERIFY(startListening(host, uniqueId("swap"), pipe));
    const auto identity = xqj::common::security::codeIdentityForNamedPipe(pipe, false);
    QVERIFY(identity);
    // Another file takes the path; the signature beside it stays and no longer matches it.
    const QString impostor = folder + QStringLiteral("/impostor");
    QVERIFY(QFile::copy(QStringLiteral(ORV_TRANSPORTHOST), impostor));
    QFile append(impostor);
    QVERIFY(append.open(QIODevice::Append));
    append.write("changed");
    // Closing writes out the buffered bytes, so the file is complete before it takes over the
    // path.
    append.close();
    // rename() replaces an existing target, which QFile::rename() refuses to do. It puts another
    // inode at the path and leaves the file of the running program untouched.
    QVERIFY(::rename(QFile::encodeName(impostor).constData(), QFile::encodeName(path).constData()) == 0);
    // This is the first question put to the identity and init() has emptied the cache, so the
    // verdict is worked out after the swap. It must still concern the program that runs, not the
    // file now found at its path.
    QVERIFY(identity->satisfies(requirement(QStringLiteral("XQJ"), BrokerName)));
}

void tst_CodeIdentity::endedProcessHasNoIdentity()
{
    TransportHostProcess host(QStringLiteral(ORV_TRANSPORTHOST));
    platform::PipeHandle pipe;
    QVERIFY(startListening(host, uniqueId("ended"), pipe));
    // With the process alive the same call succeeds, so the empty result further down can be put
    // down to its end. The pipe handle itself stays open on this side.
    QVERIFY(xqj::common::security::codeIdentityForNamedPipe(pipe, false));
    QVERIFY(host.stop());
    QVERIFY(!xqj::common::security::codeIdentityForNamedPipe(pipe, false));
}

// The broker's name taken by a process that is not bound to the pipe it is found at: it listens
// and then runs the signed broker in its place while a child of its own speaks; or it is the
// signed broker, started with a library of someone else's choice.
void tst_CodeIdentity::processNotBoundToThePipeIsRefused_data()
{
    QTest::addColumn<QString>("attack");
    QTest::newRow("listens, then execs the signed broker") << "exec";
    QTest::newRow("the signed broker with a preloaded library") << "preload";
    QTest::newRow("the signed broker with a library path") << "library path";
}

// The rows fail at different points. After the exec no identity is given at all; with a changed
// library environment there is an identity, but it does not satisfy the requirement.
void tst_CodeIdentity::processNotBoundToThePipeIsRefused()
{
    QFETCH(QString, attack);
    const std::string id = uniqueId("bound");
    platform::PipeHandle pipe;
    if (attack == QLatin1String("exec")) {
        TransportHostProcess host;
        // The program to run carries both the broker's file name and the maker's signature, so
        // looking only at what the process runs now would find nothing wrong with it.
        QVERIFY(host.start(
            QStringLiteral("listen-then-exec"), QString::fromStdString(id), nullptr, 20000,
            {m_programs + QStringLiteral("/sleeper/OrvaneMarquelAuthHelper"), QStringLiteral("/SLEEP=60000")}));
        pipe = platform::openPipe(id);
        QVERIFY(pipe.valid() && echoes(pipe));
        // The kernel names the process that listened, which runs the signed broker now.
        QVERIFY(!xqj::common::security::codeIdentityForNamedPipe(pipe, false));
        host.crash();
        return;
    }
    TransportHostProcess host(m_programs + QStringLiteral("/maker/OrvaneMarquelAuthHelper"));
    // Starts from the current environment, so the one added variable is all that sets this host
    // apart from an ordinary start.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (attack == QLatin1String("preload"))
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral("libm.so.6"));
    else
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), m_programs);
    // Has to come before startListening(), because a process gets its environment when it is
    // started.
    host.setEnvironment(environment);
    QVERIFY(startListening(host, id, pipe));
    const auto identity = xqj::common::security::codeIdentityForNamedPipe(pipe, false);
    QVERIFY(identity);
    // The same copy and the same requirement pass in the row "signed by the maker", so the refusal
    // comes from the environment variable alone.
    QVERIFY(!identity->satisfies(requirement(QStringLiteral("XQJ"), BrokerName)));
}

void tst_CodeIdentity::verdictCacheKeysOnProcessFileAndRequirement_data()
{
    // Selects the case in the test's switch. 0 matches none of them and leaves the key as it was.
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("verifiedAgain");
    QTest::newRow("same process and file") << 0 << false;
    QTest::newRow("another process id") << 1 << true;
    QTest::newRow("process started later (id recycled)") << 2 << true;
    QTest::newRow("another inode (exec or replaced file)") << 3 << true;
    QTest::newRow("file written (change time)") << 4 << true;
    QTest::newRow("another path") << 5 << true;
    QTest::newRow("another signer asked for") << 6 << true;
    QTest::newRow("other trust anchors") << 7 << true;
}

void tst_CodeIdentity::verdictCacheKeysOnProcessFileAndRequirement()
{
    QFETCH(int, change);
    QFETCH(bool, verifiedAgain);
    // A cache of its own, so the process-wide one has no influence on the counts.
    SignatureVerdictCache cache;
    SignatureVerdictCache::Key key{100, 5000, {1, 2, 3, 4}, "/opt/x/broker", u"XQJ", ""};
    int verifications = 0;
    auto verify = [&] {
        ++verifications;
        return true;
    };
    QVERIFY(cache.verdict(key, verify));
    switch (change) {
    case 1: key.pid = 101; break;
    case 2: key.startTime = 5001; break;
    case 3: key.file.inode = 9; break;
    case 4: key.file.changeNanoseconds = 5; break;
    case 5: key.path = "/tmp/broker"; break;
    case 6: key.signer = u"XQJ Ltd"; break;
    case 7: key.trustAnchors = "/tmp/ca.pem"; break;
    }
    QVERIFY(cache.verdict(key, verify));
    // The first call has to verify, which makes 1. The second adds another only if the changed
    // field is part of what the cache compares.
    QCOMPARE(verifications, verifiedAgain ? 2 : 1);
}

void tst_CodeIdentity::verdictCacheIsBounded()
{
    SignatureVerdictCache cache;
    int verifications = 0;
    auto verify = [&] {
        ++verifications;
        // The refusal is remembered like an approval would be: asking again for a known key must
        // not call this a second time.
        return false;
    };
    // Fills the cache with one entry more than it holds, each under its own process id.
    for (std::int64_t pid = 1; pid <= std::int64_t(SignatureVerdictCache::Capacity) + 1; ++pid)
        QVERIFY(!cache.verdict({pid, 1, {}, "/p", u"XQJ", ""}, verify));
    QCOMPARE(cache.size(), SignatureVerdictCache::Capacity);
    // The oldest went first; the newest is still known.
    QVERIFY(!cache.verdict({1, 1, {}, "/p", u"XQJ", ""}, verify));
    // Storing process id 1 again pushed out another entry, and it must not have been this one.
    QVERIFY(!cache.verdict({std::int64_t(SignatureVerdictCache::Capacity) + 1, 1, {}, "/p", u"XQJ", ""}, verify));
    // The loop verifies Capacity + 1 times, the dropped process id 1 once more and the newest not
    // at all. With a capacity of 4 that would be 5 + 1 + 0 = 6.
    QCOMPARE(verifications, int(SignatureVerdictCache::Capacity) + 2);
}

QTEST_GUILESS_MAIN(tst_CodeIdentity)
#include "tst_codeidentity.moc"
