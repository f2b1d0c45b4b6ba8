/*
 * Tests detached code signatures by building real ones with throwaway signing authorities and
 * checking what the platform functions report. initTestCase makes one trusted and one foreign
 * authority that the other tests share, so it has to succeed first. The table-driven test puts a
 * file and its signature into a given state and checks both the full verification and the
 * inspection of the signature file alone. The remaining tests cover an already open descriptor,
 * unusable trust anchors and the executables of running processes. The scratch folder is not reset
 * between tests, so each one uses file names of its own.
 */
#include "platform/codesignature.h"
#include "tests/support/codesigning.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::SignatureError;
using testsupport::TestSigningAuthority;

namespace {

// True only if the file opened and took every byte. The QFile is closed on return, which flushes
// it, so the data can be signed or verified right after.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

} // namespace

class tst_CodeSignature : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void verify_data();
    void verify();
    void openFileIsCheckedNotItsPath();
    void missingTrustAnchors();
    void runningProcesses();

private:
    QString m_folder;
    std::unique_ptr<TestSigningAuthority> m_authority;
    // Its signatures are well formed, but its certificate is not passed as a trust anchor.
    std::unique_ptr<TestSigningAuthority> m_foreign;
};

void tst_CodeSignature::initTestCase()
{
    // Comes first because the folder and both authorities are placed below this root.
    testsupport::resetTestRoot();
    m_folder = testsupport::testRoot() + QStringLiteral("/files");
    QDir().mkpath(m_folder);
    m_authority = std::make_unique<TestSigningAuthority>(testsupport::testRoot() + QStringLiteral("/ca"));
    m_foreign = std::make_unique<TestSigningAuthority>(testsupport::testRoot() + QStringLiteral("/foreign"),
                                                       QStringLiteral("Foreign CA"));
    // A failure here makes QTest skip the test functions, so they can use both authorities without
    // checking them again.
    QVERIFY2(m_authority->isValid(), qPrintable(m_authority->error()));
    QVERIFY2(m_foreign->isValid(), qPrintable(m_foreign->error()));
    // The subjects exercise the choice of signer name. Here the common name is expected to win
    // over the organisation; "unit" has no common name and should yield its unit, and "org" has
    // just country and organisation and should yield the latter.
    QVERIFY(m_authority->addSigner(QStringLiteral("maker"), QStringLiteral("/O=Other Org/CN=XQJ")));
    QVERIFY(m_authority->addSigner(QStringLiteral("unit"), QStringLiteral("/O=XQJ Org/OU=Builds")));
    QVERIFY(m_authority->addSigner(QStringLiteral("org"), QStringLiteral("/C=DE/O=XQJ GmbH")));
    // Carries the same common name as the accepted signers, so the permitted usage alone must
    // cause the refusal.
    QVERIFY(m_authority->addSigner(QStringLiteral("mail"), QStringLiteral("/CN=XQJ"),
                                   TestSigningAuthority::Usage::EmailOnly));
    QVERIFY(m_authority->addSigner(QStringLiteral("setup"), QStringLiteral("/CN=XQJ"),
                                   TestSigningAuthority::Usage::Setups));
    // Same key and common name as a trusted signer: a matching name must not make up for an
    // unknown authority.
    QVERIFY(m_foreign->addSigner(QStringLiteral("maker"), QStringLiteral("/CN=XQJ")));
}

void tst_CodeSignature::verify_data()
{
    // Words separated by spaces: the first selects how the signature is made, the second is the
    // signer's key, and further words such as pem, empty, tamper or append modify the case.
    // verify() takes them apart.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<SignatureError>("error");
    QTest::addColumn<QString>("signer");
    QTest::addColumn<bool>("signsSetups");
    QTest::addColumn<SignatureError>("inspected"); // the signature file alone

    const auto none = SignatureError::None;
    QTest::newRow("signed") << "sign maker" << none << "XQJ" << false << none;
    QTest::newRow("signed as a setup") << "sign setup" << none << "XQJ" << true << none;
    QTest::newRow("signed, PEM") << "sign maker pem" << none << "XQJ" << false << none;
    QTest::newRow("name from the unit") << "sign unit" << none << "Builds" << false << none;
    QTest::newRow("name from the organisation") << "sign org" << none << "XQJ GmbH" << false << none;
    QTest::newRow("empty file, signed") << "sign maker empty" << none << "XQJ" << false << none;
    QTest::newRow("unsigned") << "none" << SignatureError::NoSignature << "" << false << SignatureError::NoSignature;
    QTest::newRow("other authority") << "foreign maker" << SignatureError::Untrusted << "" << false
                                     << SignatureError::Untrusted;
    QTest::newRow("certificate not for code")
        << "sign mail" << SignatureError::Untrusted << "" << false << SignatureError::Untrusted;
    // The signature itself stays intact, so inspecting it alone reports no error; the mismatch
    // shows up once the content is compared.
    QTest::newRow("content changed") << "sign maker tamper" << SignatureError::Mismatch << "" << false << none;
    QTest::newRow("content grown") << "sign setup append" << SignatureError::Mismatch << "" << false << none;
    QTest::newRow("garbage signature") << "garbage" << SignatureError::Malformed << "" << false
                                       << SignatureError::Malformed;
    QTest::newRow("empty signature") << "emptysig" << SignatureError::Malformed << "" << false
                                     << SignatureError::Malformed;
    QTest::newRow("signature is a folder")
        << "sigfolder" << SignatureError::Unreadable << "" << false << SignatureError::Unreadable;
    // Opening a pipe that has no writer would normally block, so this row also requires that the
    // check returns at all.
    QTest::newRow("signature is a pipe") << "sigfifo" << SignatureError::Unreadable << "" << false
                                         << SignatureError::Unreadable;
    // No signature is written here. The unreadable file has to be reported ahead of the absent
    // signature, which the inspection alone does report.
    QTest::newRow("signed file is a folder")
        << "filefolder" << SignatureError::Unreadable << "" << false << SignatureError::NoSignature;
}

void tst_CodeSignature::verify()
{
    QFETCH(QString, setup);
    QFETCH(SignatureError, error);
    QFETCH(QString, signer);

    const QStringList words = setup.split(QLatin1Char(' '));
    // The row's tag becomes the file name, "content changed" giving content_changed. Tags must
    // therefore stay unique, or a row would find the signature left by another.
    const QString file = m_folder + QLatin1Char('/')
        + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString sig = platform::signatureFilePath(file);
    QCOMPARE(sig, file + QStringLiteral(".sig"));

    if (words[0] == QLatin1String("filefolder")) {
        QVERIFY(QDir().mkpath(file));
    } else {
        QVERIFY(
            writeFile(file, words.contains(QLatin1String("empty")) ? QByteArray() : QByteArray("#!/bin/sh\nexit 0\n")));
    }
    if (words[0] == QLatin1String("sign")) {
        if (words.contains(QLatin1String("pem"))) {
            // Signs to a side file first, then openssl rewrites that signature as PEM at the path
            // where verification looks. The openssl program must be on the search path.
            QVERIFY(m_authority->sign(file, words[1], file + QStringLiteral(".der")));
            QProcess convert;
            convert.start(QStringLiteral("openssl"),
                          {QStringLiteral("cms"), QStringLiteral("-cmsout"), QStringLiteral("-inform"),
                           QStringLiteral("DER"), QStringLiteral("-in"), file + QStringLiteral(".der"),
                           QStringLiteral("-outform"), QStringLiteral("PEM"), QStringLiteral("-out"), sig});
            QVERIFY(convert.waitForFinished() && convert.exitCode() == 0);
        } else {
            QVERIFY(m_authority->sign(file, words[1]));
        }
    } else if (words[0] == QLatin1String("foreign")) {
        QVERIFY(m_foreign->sign(file, words[1]));
    } else if (words[0] == QLatin1String("garbage")) {
        QVERIFY(writeFile(sig, QByteArray(300, 'x')));
    } else if (words[0] == QLatin1String("emptysig")) {
        QVERIFY(writeFile(sig, QByteArray()));
    } else if (words[0] == QLatin1String("sigfolder")) {
        QVERIFY(QDir().mkpath(sig));
    } else if (words[0] == QLatin1String("sigfifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(sig).constData(), 0600), 0);
    }
    // Has to follow the signing, or the changed content would be what gets signed. The new text
    // differs in one digit and keeps its length, so a comparison of sizes could not notice it.
    if (words.contains(QLatin1String("tamper")))
        QVERIFY(writeFile(file, QByteArray("#!/bin/sh\nexit 1\n")));
    if (words.contains(QLatin1String("append"))) {
        // The file object goes out of scope with this block, which writes the added newline out
        // before verification reads the file.
        QFile grow(file);
        QVERIFY(grow.open(QIODevice::Append));
        grow.write("\n");
    }

    QFETCH(bool, signsSetups);
    QFETCH(SignatureError, inspected);
    // The trusted authority's anchors are used for every row, including those signed by the
    // foreign one.
    const platform::CodeSignature result = platform::verifyCodeSignature(file, m_authority->trustAnchorFile());
    QCOMPARE(result.error, error);
    QCOMPARE(result.isValid(), error == SignatureError::None);
    QCOMPARE(result.signerName, signer);
    QCOMPARE(result.signsSetups, signsSetups);
    // An error text must be present exactly when the result is not valid.
    QCOMPARE(result.errorText.isEmpty(), result.isValid());

    // Without the content, only what the signature file alone can tell.
    const platform::CodeSignature inspection = platform::inspectSignatureFile(sig, m_authority->trustAnchorFile());
    QCOMPARE(inspection.error, inspected);
    // A signature can pass inspection although the content fails. For "sign setup append" the full
    // result has signsSetups false, while the inspection must still report true. value(1) yields
    // an empty string for setups of one word.
    if (inspection.isValid())
        QCOMPARE(inspection.signsSetups, words.value(1) == QLatin1String("setup"));
}

void tst_CodeSignature::openFileIsCheckedNotItsPath()
{
    const QString file = m_folder + QStringLiteral("/pinned");
    // Deliberately not the default name ending in .sig, so the lookup by path further down finds
    // nothing.
    const QString signature = m_folder + QStringLiteral("/pinned.signature");
    QVERIFY(writeFile(file, QByteArray(100000, 'a')));
    QVERIFY(m_authority->sign(file, QStringLiteral("maker"), signature));

    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // Moves the offset away from the start: verification must still cover the whole file and must
    // leave the offset at 10, which is checked afterwards.
    QCOMPARE(::lseek(fd, 10, SEEK_SET), off_t(10));
    // The path now names another file; the open one is what counts.
    QVERIFY(writeFile(file + QStringLiteral(".new"), QByteArray(100000, 'b')));
    // The rename replaces the directory entry, while the descriptor keeps referring to the old
    // file full of 'a'. Both files have the same length, so just their content tells them apart.
    QCOMPARE(
        ::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(), QFile::encodeName(file).constData()), 0);

    platform::CodeSignature result = platform::verifyCodeSignature(fd, signature, m_authority->trustAnchorFile());
    QVERIFY2(result.isValid(), qPrintable(result.errorText));
    QCOMPARE(result.signerName, QStringLiteral("XQJ"));
    QCOMPARE(::lseek(fd, 0, SEEK_CUR), off_t(10));
    ::close(fd);

    // By path, the check now meets the new file, which has no .sig beside it; hence NoSignature
    // and not Mismatch.
    result = platform::verifyCodeSignature(file, m_authority->trustAnchorFile());
    QCOMPARE(result.error, SignatureError::NoSignature);
    // An invalid descriptor is reported as an error result, even with a good signature and good
    // anchors.
    QCOMPARE(platform::verifyCodeSignature(-1, signature, m_authority->trustAnchorFile()).error,
             SignatureError::Unreadable);
}

void tst_CodeSignature::missingTrustAnchors()
{
    const QString file = m_folder + QStringLiteral("/anchors");
    QVERIFY(writeFile(file, "data"));
    // The signature is good, so the errors of the next two checks can come only from the anchor
    // file.
    QVERIFY(m_authority->sign(file, QStringLiteral("maker")));
    QCOMPARE(platform::verifyCodeSignature(file, m_folder + QStringLiteral("/none.pem")).error,
             SignatureError::Unreadable);
    // An anchor file without any certificate counts as unreadable, just like an absent one, and
    // not as an untrusted signer.
    QVERIFY(writeFile(m_folder + QStringLiteral("/empty.pem"), QByteArray()));
    QCOMPARE(platform::verifyCodeSignature(file, m_folder + QStringLiteral("/empty.pem")).error,
             SignatureError::Unreadable);
    // Neither the file nor a signature exists here; the absent file takes precedence over
    // NoSignature.
    QCOMPARE(platform::verifyCodeSignature(m_folder + QStringLiteral("/missing"), m_authority->trustAnchorFile()).error,
             SignatureError::Unreadable);
    // The default anchors lie below the scratch root.
    QVERIFY(platform::defaultTrustAnchorFile().startsWith(testsupport::testRoot() + QLatin1Char('/')));
    QVERIFY(!platform::defaultSignerName().isEmpty());
}

void tst_CodeSignature::runningProcesses()
{
    // A signed and an unsigned copy of a program that waits for its input to close.
    const QString signedCopy = m_folder + QStringLiteral("/signed-cat");
    const QString unsignedCopy = m_folder + QStringLiteral("/unsigned-cat");
    QVERIFY(m_authority->copySigned(QStringLiteral("/bin/cat"), signedCopy, QStringLiteral("maker")));
    // Without a signer name the copy is left unsigned, as the NoSignature result below relies on.
    QVERIFY(m_authority->copySigned(QStringLiteral("/bin/cat"), unsignedCopy, QString()));

    QProcess signedProcess;
    QProcess unsignedProcess;
    signedProcess.start(signedCopy, {});
    unsignedProcess.start(unsignedCopy, {});
    // The process id is valid only once the process has started.
    QVERIFY(signedProcess.waitForStarted());
    QVERIFY(unsignedProcess.waitForStarted());

    QString path;
    platform::CodeSignature result = platform::verifyProcessCodeSignature(signedProcess.processId(),
                                                                          m_authority->trustAnchorFile(), &path);
    QVERIFY2(result.isValid(), qPrintable(result.errorText));
    QCOMPARE(result.signerName, QStringLiteral("XQJ"));
    QCOMPARE(path, signedCopy);

    result = platform::verifyProcessCodeSignature(unsignedProcess.processId(), m_authority->trustAnchorFile(), &path);
    QCOMPARE(result.error, SignatureError::NoSignature);
    QCOMPARE(path, unsignedCopy);

    // Renaming the signed file away after the start changes nothing: the running file is checked.
    QVERIFY(QFile::rename(signedCopy, signedCopy + QStringLiteral(".old")));
    // Puts an unsigned program at the old path, where the .sig file still lies. A check going by
    // the path used at the start would pick up that signature instead of reporting NoSignature.
    QVERIFY(QFile::copy(unsignedCopy, signedCopy));
    result = platform::verifyProcessCodeSignature(signedProcess.processId(), m_authority->trustAnchorFile(), &path);
    QCOMPARE(result.error, SignatureError::NoSignature); // looked for beside the path the file has now
    QCOMPARE(path, signedCopy + QStringLiteral(".old"));
    // Once the signature has moved beside the file's present name, the same running process
    // verifies again.
    QVERIFY(QFile::rename(signedCopy + QStringLiteral(".sig"), signedCopy + QStringLiteral(".old.sig")));
    QVERIFY(platform::verifyProcessCodeSignature(signedProcess.processId(), m_authority->trustAnchorFile()).isValid());

    // Kept in a variable because QProcess reports 0 after the process has ended.
    const qint64 pid = signedProcess.processId();
    // Closing the input lets both copies of cat reach the end of their input and exit by
    // themselves.
    signedProcess.closeWriteChannel();
    unsignedProcess.closeWriteChannel();
    QVERIFY(signedProcess.waitForFinished());
    QVERIFY(unsignedProcess.waitForFinished());
    // The process has been waited for, so its id no longer leads to an executable. The variable
    // still holds the path from an earlier call, so finding it empty shows that a failed check
    // clears it.
    QCOMPARE(platform::verifyProcessCodeSignature(pid, m_authority->trustAnchorFile(), &path).error,
             SignatureError::Unreadable);
    QVERIFY(path.isEmpty());
}

QTEST_GUILESS_MAIN(tst_CodeSignature)
#include "tst_codesignature.moc"
