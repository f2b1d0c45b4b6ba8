/*
 * Sends requests to a running install helper over its socket and checks the number it answers as
 * well as what it did to files, folders and registry keys. The helper is prepared once, then
 * started before and stopped after each row, so a row that upsets it does not harm the next. The
 * tests open a Connection, send encoded requests and wait for each result before they look at the
 * disk. In these tests 1 means done, 2 refused or failed, and 3 a request that is unknown or not
 * acceptable. Files below the test root outlast a row, so the tests put back what they rely on.
 */
#include "tst_installhelper.h"

// Runs once before all tests; a skip or failure here keeps the others from running. The test root
// is reset here and not in init(), and it has to happen before the stub and the signed client are
// placed below it.
void tst_InstallHelper::initTestCase()
{
    if (TestInstallHelper::elevatedMode() && ::geteuid() != 0)
        QSKIP("the helper runs as pkexec leaves it only where the tests run as root");
    testsupport::resetTestRoot();
    QVERIFY2(m_helper.prepare(), qPrintable(m_helper.error()));
    m_stub = testsupport::testRoot() + QStringLiteral("/downloads/Setup Stub");
    QVERIFY(m_helper.placeStub(m_stub));
    // Outside the elevated mode m_relay stays empty, and Connection then uses a socket of this
    // process.
    if (TestInstallHelper::elevatedMode())
        m_relay = signedClient(QStringLiteral("maker"));
}

void tst_InstallHelper::init()
{
    // The record must go before the helper starts, so that runs of an earlier row are not counted
    // for this one.
    QFile::remove(m_helper.recordFile());
    QVERIFY2(m_helper.start(), qPrintable(m_helper.error()));
}

// Qt Test calls this after a failed row as well, so the next init() does not meet a helper that is
// still running.
void tst_InstallHelper::cleanup()
{
    m_helper.stop();
}

// "R" and "S" at the start stand for the products data root and the service-hub root,
// "V" for the default VST2 folder, "O" for a folder outside all of them.
QString tst_InstallHelper::path(QString pattern) const
{
    // Only the first character is replaced and the rest is appended as it stands, so "Rx/a.json"
    // gives a sibling of the root and not a path below it. The service-hub root comes first in the
    // list of allowed roots, the products root second.
    if (pattern.startsWith(QLatin1Char('R')))
        pattern.replace(0, 1, m_helper.allowedRoots().at(1));
    else if (pattern.startsWith(QLatin1Char('S')))
        pattern.replace(0, 1, m_helper.allowedRoots().at(0));
    else if (pattern.startsWith(QLatin1Char('V')))
        pattern.replace(0, 1,
                        platform::specialFolder(platform::SpecialFolder::CommonProgramFiles) + QStringLiteral("/VST2"));
    else if (pattern.startsWith(QLatin1Char('O')))
        pattern.replace(0, 1, testsupport::testRoot() + QStringLiteral("/outside"));
    // Patterns with another first letter, such as "plugins/x64", and the empty one come back
    // unchanged, which is how the rows for relative and empty paths work.
    return pattern;
}

// Gives an empty string when the copy or its signature fails. A name of its own lets several
// clients of one signer lie side by side instead of replacing each other.
QString tst_InstallHelper::signedClient(const QString &signer, const QString &name)
{
    const QString client = testsupport::testRoot() + QStringLiteral("/clients/") + (name.isEmpty() ? signer : name);
    QDir().mkpath(QFileInfo(client).path());
    if (!m_helper.authority().copySigned(testsupport::binDir() + QStringLiteral("/orv_helperclienthost"), client,
                                         signer == QLatin1String("-") ? QString() : signer))
        return {};
    // The bits are added to those the file has, so that a user who is neither its owner nor in its
    // group can still start it.
    QFile::setPermissions(client, QFile::permissions(client) | QFile::ExeOther | QFile::ReadOther);
    return client;
}

// The path looked at afterwards is often the one sent. For links it is the place behind the link,
// where a write or delete that followed it would show.
void tst_InstallHelper::fileCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("target"); // the path sent
    QTest::addColumn<qint32>("result");
    QTest::addColumn<QString>("check");      // the file to look at afterwards
    QTest::addColumn<QByteArray>("content"); // its content then, "<missing>" when gone

    const QString write = QStringLiteral("writefile");
    const QString remove = QStringLiteral("deletefile");
    QTest::newRow("write, parents made") << write << "R/new/deep/a.json" << 1 << "R/new/deep/a.json"
                                         << QByteArray("data");
    QTest::newRow("write, second root") << write << "S/XQJ-Foo.xml" << 1 << "S/XQJ-Foo.xml" << QByteArray("data");
    QTest::newRow("write, replaces") << write << "R/existing.json" << 1 << "R/existing.json" << QByteArray("data");
    QTest::newRow("write outside") << write << "O/new.txt" << 2 << "O/new.txt" << QByteArray("<missing>");
    // The letter is replaced alone, so this names a folder whose name merely begins like the
    // root's.
    QTest::newRow("write, sibling of a root") << write << "Rx/a.json" << 2 << "Rx/a.json" << QByteArray("<missing>");
    QTest::newRow("write, .. out of a root") << write << "R/../a.json" << 2 << "R/../a.json" << QByteArray("<missing>");
    QTest::newRow("write through a link out")
        << write << "R/link/new.txt" << 2 << "O/new.txt" << QByteArray("<missing>");
    QTest::newRow("write onto a link out") << write << "R/filelink" << 2 << "O/target.txt" << QByteArray("outside");
    // The VST2 folder is open for making folders but not for files; createDirectory_data() has the
    // rows that succeed there.
    QTest::newRow("write below the VST2 folder") << write << "V/a.so" << 2 << "V/a.so" << QByteArray("<missing>");
    QTest::newRow("delete") << remove << "R/existing.json" << 1 << "R/existing.json" << QByteArray("<missing>");
    // The same answer as for a refused path, so a client cannot tell the two apart by the number.
    QTest::newRow("delete a missing file")
        << remove << "R/missing.json" << 2 << "R/missing.json" << QByteArray("<missing>");
    QTest::newRow("delete outside") << remove << "O/target.txt" << 2 << "O/target.txt" << QByteArray("outside");
    QTest::newRow("delete through a link out")
        << remove << "R/link/target.txt" << 2 << "O/target.txt" << QByteArray("outside");
}

void tst_InstallHelper::fileCommands()
{
    QFETCH(QString, command);
    QFETCH(QString, target);
    QFETCH(qint32, result);
    QFETCH(QString, check);
    QFETCH(QByteArray, content);

    // A row may have deleted or replaced these files, so both are written again each time. Writing
    // target.txt also makes the outside folder that the links lead to.
    QVERIFY(writeFile(path(QStringLiteral("O/target.txt")), "outside"));
    QVERIFY(writeFile(path(QStringLiteral("R/existing.json")), "old"));
    // The links of the previous row are still there, and QFile::link() does not replace an
    // existing name. Removing a link leaves its target alone.
    QFile::remove(path(QStringLiteral("R/link")));
    QFile::remove(path(QStringLiteral("R/filelink")));
    QVERIFY(QFile::link(path(QStringLiteral("O")), path(QStringLiteral("R/link"))));
    QVERIFY(QFile::link(path(QStringLiteral("O/target.txt")), path(QStringLiteral("R/filelink"))));

    Connection connection(m_relay);
    // With a relay this is true once the relay process has started, which may be before it has
    // reached the helper; bytes sent meanwhile wait in its standard input.
    QVERIFY(connection.open(m_helper.socketPath()));
    if (command == QLatin1String("writefile"))
        connection.send(makeWriteFile(path(target), "data"));
    else
        connection.send(makeTextRequest(deleteFileCommand, {path(target)}));
    // Waiting for the result comes first, because the helper is another process and may not have
    // touched the disk before it answers.
    QCOMPARE(connection.result(), std::optional<qint32>(result));
    QCOMPARE(readFile(path(check)), content);
}

void tst_InstallHelper::createDirectory_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<qint32>("result");
    QTest::addColumn<QString>("made");    // a folder that exists afterwards; "" none to look at
    QTest::addColumn<QString>("notMade"); // one that must not exist afterwards
    QTest::newRow("the VST2 folder") << "V" << 1 << "V"
                                     << "";
    QTest::newRow("below the VST2 folder") << "V/x64/Plugins" << 1 << "V/x64/Plugins"
                                           << "";
    QTest::newRow("below a root") << "S/XQJ-Foo/Content" << 1 << "S/XQJ-Foo/Content"
                                  << "";
    // Asking for a folder that exists is a success, so a client may repeat the request.
    QTest::newRow("exists already") << "R" << 1 << "R"
                                    << "";
    // The parent is looked at and not just the last folder, so a refusal that left half of the
    // path behind would be noticed.
    QTest::newRow("outside") << "O/VstPlugins/x64" << 2 << ""
                             << "O/VstPlugins";
    QTest::newRow("sibling of the VST2 folder") << "Vx/a" << 2 << ""
                                                << "Vx";
    QTest::newRow("through a link out of a root") << "R/link/made" << 2 << ""
                                                  << "O/made";
    // The two steps up lead out of the VST2 folder and of the common folder that holds it.
    QTest::newRow("leaves through ..") << "V/../../evil" << 2 << ""
                                       << "V/../../evil";
    QTest::newRow("below a file") << "R/file.txt/sub" << 2 << ""
                                  << "R/file.txt/sub";
    // Both columns are empty because a relative path names no definite place to look at; the
    // number alone is checked.
    QTest::newRow("relative") << "plugins/x64" << 2 << ""
                              << "";
    QTest::newRow("empty") << "" << 2 << ""
                           << "";
}

void tst_InstallHelper::createDirectory()
{
    QFETCH(QString, target);
    QFETCH(qint32, result);
    QFETCH(QString, made);
    QFETCH(QString, notMade);
    QVERIFY(writeFile(path(QStringLiteral("O/target.txt")), "outside"));
    QVERIFY(writeFile(path(QStringLiteral("R/file.txt")), "a file"));
    QFile::remove(path(QStringLiteral("R/link")));
    // Without the removal above, this would fail from the second row on, as the link outlasts a
    // row.
    QVERIFY(QFile::link(path(QStringLiteral("O")), path(QStringLiteral("R/link"))));

    Connection connection(m_relay);
    QVERIFY(connection.open(m_helper.socketPath()));
    // An empty target is sent as a null QString; the "empty" row thus covers a request whose one
    // text has no characters.
    connection.send(makeTextRequest(createDirCommand, {target.isEmpty() ? QString() : path(target)}));
    QCOMPARE(connection.result(), std::optional<qint32>(result));
    if (!made.isEmpty())
        QVERIFY(QFileInfo(path(made)).isDir());
    if (!notMade.isEmpty())
        QVERIFY(!QFileInfo::exists(path(notMade)));
}

// Writes a product key, tries names that must be refused, and then deletes the key, all over one
// connection. Each result is read before the next request goes out, so every number belongs to the
// request just above it.
void tst_InstallHelper::vksRegistry()
{
    const QString key = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\XQJ\\XQJ-Halvery Strings");
    Connection connection(m_relay);
    QVERIFY(connection.open(m_helper.socketPath()));
    connection.send(makeTextRequest(writeVksRegCommand,
                                    {QStringLiteral("XQJ-Halvery Strings"), QStringLiteral("/opt/vst"),
                                     QStringLiteral("/data/Halvery"), QStringLiteral("1.2.0")}));
    QCOMPARE(connection.result(), std::optional<qint32>(1));
    {
        // The inner scope drops this object before the key is changed again; the check at the end
        // opens the key anew and does not see values read earlier.
        const auto values = platform::openRegistryKey(key);
        QVERIFY(values);
        QCOMPARE(values->value(QStringLiteral("InstallVST64Dir")).toString(), QStringLiteral("/opt/vst"));
        QCOMPARE(values->value(QStringLiteral("ContentDir")).toString(), QStringLiteral("/data/Halvery"));
        QCOMPARE(values->value(QStringLiteral("ContentVersion")).toString(), QStringLiteral("1.2.0"));
    }

    // Refused key names write nothing.
    for (const QString &name :
         {QString(), QStringLiteral(""), QStringLiteral("xqj-Halvery"), QStringLiteral("Halvery")}) {
        // The names are null, empty, with a lower-case prefix and without the prefix, so "XQJ-" is
        // needed in exactly this case. Deleting must refuse the same names as writing.
        connection.send(
            makeTextRequest(writeVksRegCommand, {name, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        QCOMPARE(connection.result(), std::optional<qint32>(2));
        connection.send(makeTextRequest(deleteVksRegCommand, {name}));
        QCOMPARE(connection.result(), std::optional<qint32>(2));
    }
    // Comparing the whole list shows both that no refused name made a key and that the refused
    // deletions left the good one alone.
    QCOMPARE(platform::registrySubkeys(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\XQJ")),
             QStringList{QStringLiteral("XQJ-Halvery Strings")});

    connection.send(makeTextRequest(deleteVksRegCommand, {QStringLiteral("XQJ-Halvery Strings")}));
    QCOMPARE(connection.result(), std::optional<qint32>(1));
    const auto values = platform::openRegistryKey(key);
    // The deletion is judged by the key having neither values nor subkeys left, not by whether it
    // can be opened.
    QVERIFY(values->childKeys().isEmpty());
    QVERIFY(values->childGroups().isEmpty());
}

void tst_InstallHelper::unknownAndMalformedRequests()
{
    Connection connection(m_relay);
    QVERIFY(connection.open(m_helper.socketPath()));
    // Unknown: 3, and the connection goes on serving.
    connection.send(makeTextRequest(QLatin1StringView("CLOSEHELPER")));
    QCOMPARE(connection.result(), std::optional<qint32>(3));
    // No setup is running, so there is nothing to cancel and the answer is 2. That it comes at all
    // shows the connection outlived the unknown command.
    connection.send(makeTextRequest(cancelInstallCommand));
    QCOMPARE(connection.result(), std::optional<qint32>(2));

    // Bytes that can never be a request: 3, and the connection ends.
    connection.send(QByteArray::fromHex("00000003616263"));
    QCOMPARE(connection.result(), std::optional<qint32>(3));
    // The result has to be read first: this check also demands that no bytes are left over, so an
    // unread answer would make it fail.
    QVERIFY(connection.closedWithoutResult());

    // A length far beyond the bounds is refused at once, without waiting for its bytes.
    Connection huge(m_relay);
    QVERIFY(huge.open(m_helper.socketPath()));
    // The four bytes are the number 2147483632 and nothing follows them, so an answer can rest on
    // the length alone. A helper that waited for the rest would let result() run out of time and
    // return none.
    huge.send(QByteArray::fromHex("7ffffff0"));
    QCOMPARE(huge.result(), std::optional<qint32>(3));
    QVERIFY(m_helper.process().state() == QProcess::Running);
}

// The helper must not take one arrival for one request: it has to collect a request from many
// pieces and also split several that arrive together.
void tst_InstallHelper::requestsInPiecesAndTogether()
{
    Connection connection(m_relay);
    QVERIFY(connection.open(m_helper.socketPath()));
    const QString file = path(QStringLiteral("R/pieces.json"));
    const QByteArray request = encodeRequest(makeWriteFile(file, QByteArray(70000, 'p')));
    // Seven pieces hold 69811 bytes, less than the 70000 of the data alone, so the request takes
    // at least eight. mid() shortens the last one to what is left.
    for (qsizetype offset = 0; offset < request.size(); offset += 9973) {
        connection.send(request.mid(offset, 9973));
        QTest::qWait(5); // separate arrivals at the helper
    }
    QCOMPARE(connection.result(), std::optional<qint32>(1));
    QCOMPARE(readFile(file), QByteArray(70000, 'p'));

    // Three requests in one write: three results in order.
    connection.send(encodeRequest(makeTextRequest(deleteFileCommand, {file}))
                    + encodeRequest(makeTextRequest(deleteFileCommand, {file}))
                    + encodeRequest(makeTextRequest(QLatin1StringView("nonsense"))));
    // The first delete finds the file, the second finds it gone and the third text is no command.
    // The three numbers differ, so answers in the wrong order would be noticed.
    QCOMPARE(connection.result(), std::optional<qint32>(1));
    QCOMPARE(connection.result(), std::optional<qint32>(2));
    QCOMPARE(connection.result(), std::optional<qint32>(3));
    // Waits one more second to see that no fourth result follows.
    QCOMPARE(connection.result(1000), std::nullopt);
}

// A request of 128 texts of 1 MiB each, sent in small pieces: it is refused once it passes
// what one request may hold, and meanwhile another client is served.
void tst_InstallHelper::slowHugeRequestIsCutOff()
{
    Connection slow(m_relay);
    QVERIFY(slow.open(m_helper.socketPath()));
    QStringList texts;
    // Half of maxTextBytes in characters of two bytes each brings a text to the bound for one text
    // and not past it, so the refusal must come from the size of the whole request.
    for (int i = 0; i < 128; ++i)
        texts.append(QString(int(maxTextBytes / 2), QChar(u'a' + i % 26)));
    const QByteArray request = encodeRequest(makeRunInstall(m_stub, texts));
    // Makes sure the request is over the bound; if the limits were raised past it, the test would
    // have nothing to cut off.
    QVERIFY(request.size() > maxRequestBytes);

    Connection other(m_relay);
    QVERIFY(other.open(m_helper.socketPath()));
    constexpr qsizetype piece = 256 * 1024;
    std::optional<qint32> refused;
    for (qsizetype offset = 0; offset < request.size() && !refused; offset += piece) {
        slow.send(request.mid(offset, piece));
        // At this point 17 pieces, 4.25 MiB, have gone out and the slow request is still
        // incomplete. The other client must get its answer now and not after the slow one is
        // finished.
        if (offset == 16 * piece) {
            other.send(makeTextRequest(cancelInstallCommand));
            QCOMPARE(other.result(), std::optional<qint32>(2));
        }
        // Up to the bound no answer is due, so waiting would only cost time. Past it the refusal
        // is awaited after each piece, and the loop ends as soon as it arrives.
        if (offset > maxRequestBytes)
            refused = slow.result(30000);
    }
    // Covers a request so little over the bound that no piece started beyond it, in which case the
    // loop ended without asking.
    if (!refused)
        refused = slow.result();
    QCOMPARE(refused, std::optional<qint32>(3));
    QVERIFY(slow.closedWithoutResult());
    // The request asked for a setup to be run, so an empty record shows that no part of it was
    // acted upon.
    QCOMPARE(m_helper.recordedRuns().size(), 0);
}

// The class is declared in the header, which moc handles by itself, so no .moc file is included
// here.
QTEST_GUILESS_MAIN(tst_InstallHelper)
