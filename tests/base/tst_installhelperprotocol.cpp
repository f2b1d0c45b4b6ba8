/*
 * Checks how helper requests are turned into bytes and back, against expected bytes put together
 * by hand with u32(), text(), data() and cat(). A request starts with its command as a text, and
 * the command decides which fields follow. requests() takes each row through encodeRequest(),
 * decodeRequest() and RequestReader, whole, cut short and byte by byte. The remaining tests feed
 * wrong lengths, oversized requests and unknown commands, where the decoder must stop early or
 * take no arguments.
 */
#include "base/installhelperprotocol.h"

#include <QTest>

#include <algorithm>

using namespace installhelper;

Q_DECLARE_METATYPE(installhelper::Request)

namespace {

// The wire format written out by hand, independent of QDataStream.
QByteArray u32(quint32 value)
{
    QByteArray bytes(4, '\0');
    // High byte first: i = 0 shifts by 24 and i = 3 by 0, so u32(5) gives 00 00 00 05.
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

// The length counts bytes, not characters, and each character takes two, high byte first: "/a"
// becomes 00000004 002f 0061. A null string is the length ffffffff with nothing behind it, while
// an empty one has length 0.
QByteArray text(const QString &value)
{
    if (value.isNull())
        return u32(0xFFFFFFFFu);
    QByteArray bytes = u32(quint32(value.size() * 2));
    for (const QChar c : value) {
        bytes += char(c.unicode() >> 8);
        bytes += char(c.unicode() & 0xFF);
    }
    return bytes;
}

// Here the length is the plain number of bytes. Null and empty differ in the same way as for
// texts.
QByteArray data(const QByteArray &value)
{
    return value.isNull() ? u32(0xFFFFFFFFu) : u32(quint32(value.size())) + value;
}

QByteArray cat(std::initializer_list<QByteArray> parts)
{
    QByteArray bytes;
    for (const QByteArray &part : parts)
        bytes += part;
    return bytes;
}

const QString null;
// Not null, unlike the constant above, though Qt's == calls the two equal. The wire format keeps
// them apart, so the tests need both.
const QString empty = QStringLiteral("");

// QCOMPARE alone would accept an empty string where a null one is expected, hence the separate
// isNull() check. Comparing the sizes first also keeps expected[i] in range, as a mismatch
// returns.
void compareNullness(const QStringList &actual, const QStringList &expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        QCOMPARE(actual[i], expected[i]);
        QCOMPARE(actual[i].isNull(), expected[i].isNull());
    }
}

} // namespace

class tst_InstallHelperProtocol : public QObject
{
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void unknownCommandTakesNoArguments();
    void malformed_data();
    void malformed();
    void readerLimit_data();
    void readerLimit();
    void results();
};

void tst_InstallHelperProtocol::requests_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("closehelper") << makeTextRequest(closeHelperCommand) << text(QStringLiteral("closehelper"));
    QTest::newRow("cancelinstall") << makeTextRequest(cancelInstallCommand) << text(QStringLiteral("cancelinstall"));
    // Spaces, quotes and letters beyond ASCII travel unchanged, since the lengths make quoting
    // unnecessary. The arguments form a list: a count, here 2, then that many texts.
    QTest::newRow("runinstall") << makeRunInstall(QStringLiteral("/tmp/Setup Ä"),
                                                  {QStringLiteral("/SP-"), QStringLiteral("/VST64DIR=\"/a b\"")})
                                << cat({text(QStringLiteral("runinstall")), text(QStringLiteral("/tmp/Setup Ä")),
                                        u32(2), text(QStringLiteral("/SP-")),
                                        text(QStringLiteral("/VST64DIR=\"/a b\""))});
    QTest::newRow("runinstall, null and empty")
        << makeRunInstall(null, {empty, null})
        << cat({text(QStringLiteral("runinstall")), text(null), u32(2), text(empty), text(null)});
    QTest::newRow("runinstall, no arguments")
        << makeRunInstall(empty, {}) << cat({text(QStringLiteral("runinstall")), text(empty), u32(0)});
    QTest::newRow("writefile") << makeWriteFile(QStringLiteral("C:\\x.xml"), QByteArray("\0\1\xff", 3))
                               << cat({text(QStringLiteral("writefile")), text(QStringLiteral("C:\\x.xml")),
                                       data(QByteArray("\0\1\xff", 3))});
    QTest::newRow("writefile, null data") << makeWriteFile(empty, QByteArray())
                                          << cat({text(QStringLiteral("writefile")), text(empty), data(QByteArray())});
    QTest::newRow("writefile, empty data")
        << makeWriteFile(null, QByteArray(""))
        << cat({text(QStringLiteral("writefile")), text(null), data(QByteArray(""))});
    // "deletefile" with a null and with an empty name, byte for byte.
    QTest::newRow("deletefile, null") << makeTextRequest(deleteFileCommand, {null})
                                      << QByteArray::fromHex("00000014"
                                                             "00640065006c00650074006500660069006c0065"
                                                             "ffffffff");
    // 0x14 is 20, the ten letters of "deletefile" at two bytes each. The last four bytes are zero
    // here and ffffffff in the null row; that is the whole difference between the two.
    QTest::newRow("deletefile, empty") << makeTextRequest(deleteFileCommand, {empty})
                                       << QByteArray::fromHex("00000014"
                                                              "00640065006c00650074006500660069006c0065"
                                                              "00000000");
    QTest::newRow("createdir") << makeTextRequest(createDirCommand, {QStringLiteral("/opt/VST")})
                               << cat({text(QStringLiteral("createdir")), text(QStringLiteral("/opt/VST"))});
    QTest::newRow("writevksreg") << makeTextRequest(writeVksRegCommand,
                                                    {QStringLiteral("XQJ-Foo"), null, empty, QStringLiteral("1.0")})
                                 << cat({text(QStringLiteral("writevksreg")), text(QStringLiteral("XQJ-Foo")),
                                         text(null), text(empty), text(QStringLiteral("1.0"))});
    QTest::newRow("deletevksreg") << makeTextRequest(deleteVksRegCommand, {QStringLiteral("XQJ-Foo")})
                                  << cat({text(QStringLiteral("deletevksreg")), text(QStringLiteral("XQJ-Foo"))});
    // The length is 0x0a: three units for "/x/" and two for the surrogate pair d83c dfb9, at two
    // bytes each. Counting visible characters would give 8.
    QTest::newRow("surrogate pair") << makeTextRequest(deleteFileCommand, {QString::fromUtf8("/x/\xF0\x9F\x8E\xB9")})
                                    << cat({text(QStringLiteral("deletefile")),
                                            QByteArray::fromHex("0000000a002f0078002fd83cdfb9")});
}

void tst_InstallHelperProtocol::requests()
{
    QFETCH(Request, request);
    QFETCH(QByteArray, bytes);

    // Compared as hex so that a failure prints readable bytes.
    QCOMPARE(encodeRequest(request).toHex(' '), bytes.toHex(' '));

    // Decoded whole, also with the next request behind it.
    const QByteArray next = encodeRequest(makeTextRequest(cancelInstallCommand));
    const Decoded decoded = decodeRequest(cat({bytes, next}));
    QCOMPARE(decoded.status, DecodeStatus::Complete);
    // size tells the caller how many bytes belong to this request. It must not reach into the one
    // behind it.
    QCOMPARE(decoded.size, bytes.size());
    QCOMPARE(decoded.request.command, request.command);
    compareNullness(decoded.request.texts, request.texts);
    compareNullness(decoded.request.list, request.list);
    QCOMPARE(decoded.request.data, request.data);
    // Checked separately because a null and an empty QByteArray compare equal.
    QCOMPARE(decoded.request.data.isNull(), request.data.isNull());

    // Any shorter piece is not a request yet.
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        const Decoded part = decodeRequest(QByteArrayView(bytes).first(length));
        QVERIFY2(part.status == DecodeStatus::Incomplete, qPrintable(QString::number(length)));
        QCOMPARE(part.size, 0);
    }

    // Read as it arrives, byte by byte: complete with the last byte and the same request; then
    // the next request arriving whole, together with the first byte of a third.
    RequestReader reader;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Asked before the next byte is added, so at this point the reader holds i bytes and must
        // still report that the request is unfinished.
        QCOMPARE(reader.next().status, DecodeStatus::Incomplete);
        reader.append(QByteArrayView(bytes).sliced(i, 1));
    }
    const Decoded piecewise = reader.next();
    QCOMPARE(piecewise.status, DecodeStatus::Complete);
    QCOMPARE(piecewise.size, bytes.size());
    QCOMPARE(piecewise.request, decoded.request);
    // The first request was taken out by next(), so this one must be read from its own start. The
    // single byte after it stays behind as the beginning of a third.
    reader.append(QByteArray(next + bytes.first(1)));
    QCOMPARE(reader.next().request.command, QString(cancelInstallCommand));
    QCOMPARE(reader.next().status, DecodeStatus::Incomplete);
}

void tst_InstallHelperProtocol::unknownCommandTakesNoArguments()
{
    // A known command in other letter case is unknown: its arguments are the next request.
    const QByteArray bytes = cat({text(QStringLiteral("WRITEFILE")), text(QStringLiteral("closehelper"))});
    const Decoded decoded = decodeRequest(bytes);
    QCOMPARE(decoded.status, DecodeStatus::Complete);
    QCOMPARE(decoded.request.command, QStringLiteral("WRITEFILE"));
    QVERIFY(decoded.request.texts.isEmpty());
    // Just the command was consumed: 4 bytes of length plus 9 letters at two bytes, 22 in all. The
    // text after it is left to be read as a request of its own.
    QCOMPARE(decoded.size, text(QStringLiteral("WRITEFILE")).size());
    // The encoder follows the same rule and drops arguments of a command it does not know. Sent
    // along, they would be taken for another request.
    QCOMPARE(encodeRequest(makeTextRequest(QLatin1StringView("nothing"), {QStringLiteral("dropped")})),
             text(QStringLiteral("nothing")));
}

void tst_InstallHelperProtocol::malformed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Texts consist of two-byte units, so an odd length cannot be right, even though the three
    // bytes are there.
    QTest::newRow("odd text length") << cat({u32(3), QByteArray("abc")});
    // The length is even, so it is the size that breaks it. The verdict must come from the header
    // alone, without waiting for bytes that may never arrive.
    QTest::newRow("huge command, header only") << u32(0x7FFFFFF0u);
    // Goes past the bound by 2 and not by 1, as an odd length would be refused for a different
    // reason.
    QTest::newRow("text one past the bound")
        << cat({text(QStringLiteral("deletefile")), u32(quint32(maxTextBytes + 2))});
    // One below ffffffff, which stands for null, so this is the largest number that counts as a
    // real length.
    QTest::newRow("huge data, header only")
        << cat({text(QStringLiteral("writefile")), text(QStringLiteral("f")), u32(0xFFFFFFFEu)});
    QTest::newRow("data one past the bound")
        << cat({text(QStringLiteral("writefile")), text(QStringLiteral("f")), u32(quint32(maxDataBytes + 1))});
    QTest::newRow("list count past the bound")
        << cat({text(QStringLiteral("runinstall")), text(QStringLiteral("/p")), u32(maxListCount + 1)});
    // The first element is fine and the second has the odd length 5. The error must be found
    // inside the list, not just in its count.
    QTest::newRow("broken list element") << cat(
        {text(QStringLiteral("runinstall")), text(QStringLiteral("/p")), u32(2), text(empty), u32(5)});
}

void tst_InstallHelperProtocol::malformed()
{
    QFETCH(QByteArray, bytes);
    const Decoded decoded = decodeRequest(bytes);
    QCOMPARE(decoded.status, DecodeStatus::Malformed);
    QCOMPARE(decoded.size, 0);

    // The reader sees it as soon as the bytes that break it are there, and stays broken.
    RequestReader reader;
    reader.append(bytes);
    QCOMPARE(reader.next().status, DecodeStatus::Malformed);
    // A sound request does not repair the reader: after a wrong length nobody can tell where the
    // next request begins.
    reader.append(encodeRequest(makeTextRequest(cancelInstallCommand)));
    QCOMPARE(reader.next().status, DecodeStatus::Malformed);
    // With no room left, a caller that reads no more than room() stops taking data from the
    // connection.
    QCOMPARE(reader.room(), 0);
}

// What one connection may have pending is bounded: a request larger than the limit is refused
// as soon as its lengths say so, however slowly its bytes come.
void tst_InstallHelperProtocol::readerLimit_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("limit");
    QTest::addColumn<bool>("complete");
    const QByteArray file = encodeRequest(makeWriteFile(QStringLiteral("/f"), QByteArray(1000, 'x')));
    QTest::newRow("exactly at the limit") << file << file.size() << true;
    // Without its last 1000 bytes the request still holds all its lengths. These announce one byte
    // more than the limit allows, so the reader must refuse although none of the data has come.
    QTest::newRow("one byte more, header only") << file.first(file.size() - 1000) << file.size() - 1 << false;
    // Half as many characters as maxTextBytes, since each takes two bytes. Every text is thus
    // exactly as long as permitted, and so is the count of 128, but together they exceed the limit
    // for one request.
    QStringList texts(128, QString(int(maxTextBytes / 2), QLatin1Char('a')));
    const QByteArray list = encodeRequest(makeRunInstall(QStringLiteral("/p"), texts));
    QTest::newRow("128 texts of 1 MiB") << list << maxRequestBytes << false;
    // The opposite case: as many list entries as allowed, each 4 bytes of length and 4 of text.
    // The bounds on count and on total size must leave room for this.
    const QByteArray many = encodeRequest(
        makeRunInstall(QStringLiteral("/p"), QStringList(int(maxListCount), QStringLiteral("/x"))));
    QTest::newRow("the longest list of short texts") << many << maxRequestBytes << true;
}

void tst_InstallHelperProtocol::readerLimit()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, limit);
    QFETCH(bool, complete);
    RequestReader reader(limit);
    qsizetype given = 0;
    // The loop relies on a new Decoded starting out as Incomplete; otherwise it would not be
    // entered.
    Decoded decoded;
    // In pieces of 64 KiB, as a socket delivers them, and never more than the room left.
    while (given < bytes.size() && decoded.status == DecodeStatus::Incomplete) {
        // If the reader filled up and still said Incomplete, piece would be 0 and the loop would
        // never end. It therefore has to call a request malformed at the latest when no room is
        // left.
        const qsizetype piece = std::min({qsizetype(65536), bytes.size() - given, reader.room()});
        reader.append(QByteArrayView(bytes).sliced(given, piece));
        given += piece;
        decoded = reader.next();
    }
    QCOMPARE(decoded.status, complete ? DecodeStatus::Complete : DecodeStatus::Malformed);
    // Also for a refused request, the reader never held more bytes than its limit.
    QVERIFY(given <= limit);
    if (complete)
        QCOMPARE(decoded.size, bytes.size());
}

void tst_InstallHelperProtocol::results()
{
    QCOMPARE(encodeResult(1), QByteArray::fromHex("00000001"));
    QCOMPARE(encodeResult(3), QByteArray::fromHex("00000003"));
    // Negative codes are sent in two's complement: -2 becomes fffffffe.
    QCOMPARE(encodeResult(-2), QByteArray::fromHex("fffffffe"));
}

QTEST_GUILESS_MAIN(tst_InstallHelperProtocol)
#include "tst_installhelperprotocol.moc"
