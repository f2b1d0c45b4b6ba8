/*
 * Checks the byte layout of message frames, handshake packets, routing envelopes and
 * length-prefixed packets against fixed hex, in both directions where a decoder exists. Small
 * helpers turn hex into bytes and back and build packets independently of the code under test. The
 * table-driven tests take their inputs from a data method of the same name, while the others carry
 * theirs inline. The stream tests feed built packets to a reader that keeps partial input between
 * calls and appends finished bodies to a caller's list.
 */
#include "common/transport/packetreader.h"
#include "common/transport/transporterrors.h"
#include "common/transport/wireformat.h"

#include <QTest>

#include <stdexcept>

using namespace xqj::common::transport;

namespace {

Bytes fromHex(const char *hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return Bytes(raw.begin(), raw.end());
}

QByteArray toHex(const Bytes &bytes)
{
    // Comparing hex text instead of raw bytes makes a failed comparison readable next to the
    // golden string.
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())).toHex();
}

Bytes packet(const Bytes &body)
{
    // The length goes out highest byte first and counts the body without these four bytes: a
    // 258-byte body starts with 00 00 01 02. Each cast keeps the low eight bits of the shifted
    // size.
    Bytes out{std::uint8_t(body.size() >> 24), std::uint8_t(body.size() >> 16), std::uint8_t(body.size() >> 8),
              std::uint8_t(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace

// Qt Test runs the private slots as tests; one ending in _data fills the table for the slot it is
// named after, which then runs once per row. Renaming one of a pair means renaming the other.
class tst_WireFormat : public QObject
{
    Q_OBJECT
private slots:
    void framesHaveTheirGoldenBytes_data();
    void framesHaveTheirGoldenBytes();
    void decodingRefusesMalformedFrames_data();
    void decodingRefusesMalformedFrames();
    void handshakePacketsAreBounded();
    void envelopeHasItsGoldenBytes();
    void envelopeParsingChecksAddresses_data();
    void envelopeParsingChecksAddresses();
    void readerSplitsAStreamFedByteByByteOrAllAtOnce_data();
    void readerSplitsAStreamFedByteByByteOrAllAtOnce();
    void readerTakesTheLargestPacketAndRefusesOneMore();
};

void tst_WireFormat::framesHaveTheirGoldenBytes_data()
{
    QTest::addColumn<quint32>("tag");
    QTest::addColumn<quint64>("id");
    QTest::addColumn<quint64>("replyTo");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("golden");
    // The casts matter: each streamed value must have exactly its column's type, and a plain 0
    // would be an int. The 24 golden bytes are three of magic, one of version, four of tag, eight
    // of id and eight of replyTo, numbers highest byte first.
    QTest::newRow("empty") << 0u << quint64(0) << quint64(0) << QByteArray()
                           << QByteArray("58514d01"
                                         "00000000"
                                         "0000000000000000"
                                         "0000000000000000");
    QTest::newRow("application tag") << makeTag("AUTH") << quint64(0x0102030405060708) << quint64(9) << QByteArray("ab")
                                     << QByteArray("58514d01"
                                                   "41555448"
                                                   "0102030405060708"
                                                   "0000000000000009"
                                                   "6162");
    // All bits set shows that neither 64-bit number is narrowed or sign-limited. The payload's
    // explicit length of 1 keeps its zero byte, which would otherwise end the string and leave the
    // payload empty.
    QTest::newRow("control tag, largest numbers")
        << quint32(BrokerError) << ~quint64(0) << ~quint64(0) << QByteArray("\x00", 1)
        << QByteArray("58514d01"
                      "00000005"
                      "ffffffffffffffff"
                      "ffffffffffffffff"
                      "00");
}

void tst_WireFormat::framesHaveTheirGoldenBytes()
{
    QFETCH(quint32, tag);
    QFETCH(quint64, id);
    QFETCH(quint64, replyTo);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, golden);
    const Message m{tag, id, replyTo, Bytes(payload.begin(), payload.end())};
    const Bytes encoded = encodeMessage(m);
    // The golden comparison comes before the round trip, because an encoder and decoder sharing
    // the same mistake would still agree with each other.
    QCOMPARE(toHex(encoded), golden);
    const auto decoded = decodeMessage(encoded);
    QVERIFY(decoded);
    QVERIFY(*decoded == m);
}

void tst_WireFormat::decodingRefusesMalformedFrames_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("payloadSize"); // -1: does not decode
    const QByteArray header = QByteArray::fromHex("58514d01"
                                                  "00000001"
                                                  "0000000000000001"
                                                  "0000000000000000");
    QTest::newRow("24 bytes") << header << 0;
    QTest::newRow("23 bytes") << header.left(23) << -1;
    QTest::newRow("empty") << QByteArray() << -1;
    // Byte 3 is the version, after the three magic bytes. The edit is made on a copy since replace
    // works in place and the other rows need the header intact.
    QTest::newRow("version 2") << QByteArray(header).replace(3, 1, "\x02", 1) << -1;
    QTest::newRow("version 0") << QByteArray(header).replace(3, 1, "\x00", 1) << -1;
    QTest::newRow("magic XQN") << QByteArray(header).replace(2, 1, "N") << -1;
    QTest::newRow("largest payload") << header + QByteArray(int(MaxPayload), 'p') << int(MaxPayload);
    QTest::newRow("one byte more") << header + QByteArray(int(MaxPayload) + 1, 'p') << -1;
}

void tst_WireFormat::decodingRefusesMalformedFrames()
{
    QFETCH(QByteArray, body);
    QFETCH(int, payloadSize);
    const auto decoded = decodeMessage(reinterpret_cast<const std::uint8_t *>(body.constData()),
                                       std::size_t(body.size()));
    // A size of 0 is a valid frame with an empty payload, so the sign, not the value's truth, says
    // whether decoding must succeed.
    QCOMPARE(decoded.has_value(), payloadSize >= 0);
    if (decoded)
        QCOMPARE(decoded->payload.size(), std::size_t(payloadSize));
}

void tst_WireFormat::handshakePacketsAreBounded()
{
    QCOMPARE(wrapHandshake({}), Bytes{0x00});
    // The parentheses stop the macro from splitting its arguments at the commas inside the braces.
    QCOMPARE(wrapHandshake({0x01, 0x07}), (Bytes{0x00, 0x01, 0x07}));
    // The limit of 1024 applies to the payload before the leading zero byte is added, hence 1025
    // here.
    QCOMPARE(wrapHandshake(Bytes(1024, 0xee)).size(), std::size_t(1025));
    try {
        (void)wrapHandshake(Bytes(1025, 0xee));
        QFAIL("a 1025-byte handshake payload was wrapped");
    } catch (const std::runtime_error &e) {
        QCOMPARE(e.what(), errors::HandshakeTooLarge);
    }
}

void tst_WireFormat::envelopeHasItsGoldenBytes()
{
    const Message inner{makeTag("AUTR"), 7, 3, Bytes{'h', 'i'}};
    // A source with eight different bytes exposes the byte order: it must appear reversed, as 88
    // 77 down to 11.
    const Message wrapped = wrapEnvelope(inner, AllPeers, 0x1122334455667788);
    QCOMPARE(wrapped.tag, inner.tag);
    QCOMPARE(wrapped.id, inner.id);
    QCOMPARE(wrapped.replyTo, inner.replyTo);
    // "XQTE" as a little-endian number: "E" comes first on the wire.
    QCOMPARE(toHex(wrapped.payload),
             QByteArray("45545158"
                        "02000000"
                        "8877665544332211"
                        "ffffffffffffffff"
                        "6869"));
    // Parsing gets a copy, so the wrapped message stays as it was built.
    const auto routed = parseEnvelope(Message(wrapped));
    QVERIFY(routed);
    QCOMPARE(routed->source, quint64(0x1122334455667788));
    QCOMPARE(routed->destination, AllPeers);
    QCOMPARE(routed->payload, inner.payload);
    QCOMPARE(routed->tag, inner.tag);
}

void tst_WireFormat::envelopeParsingChecksAddresses_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("parses");
    auto envelope = [](const char *magic, const char *version, const char *source, const char *destination) {
        return QByteArray::fromHex(QByteArray(magic) + version + source + destination);
    };
    const char *magic = "45545158";
    const char *v2 = "02000000";
    const char *one = "0100000000000000";
    QTest::newRow("destination 1") << envelope(magic, v2, "0200000000000000", one) << true;
    QTest::newRow("destination -1") << envelope(magic, v2, "0200000000000000", "ffffffffffffffff") << true;
    QTest::newRow("destination 0") << envelope(magic, v2, "0200000000000000", "0000000000000000") << false;
    // Read lowest byte first, this is -2. Of the negative destinations tried, -1 is accepted,
    // being the address for all peers.
    QTest::newRow("destination -2") << envelope(magic, v2, "0200000000000000", "feffffffffffffff") << false;
    QTest::newRow("source 0") << envelope(magic, v2, "0000000000000000", one) << false;
    // The same bits that are accepted as a destination are refused as a source.
    QTest::newRow("source negative") << envelope(magic, v2, "ffffffffffffffff", one) << false;
    QTest::newRow("version 1") << envelope(magic, "01000000", one, one) << false;
    QTest::newRow("magic big-endian") << envelope("58515445", v2, one, one) << false;
    // The envelope header takes 4 + 4 + 8 + 8 = 24 bytes, so this one lacks the last byte of its
    // destination.
    QTest::newRow("23 bytes") << envelope(magic, v2, one, one).left(23) << false;
}

void tst_WireFormat::envelopeParsingChecksAddresses()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, parses);
    Message m{Hello, 1, 0, Bytes(payload.begin(), payload.end())};
    QCOMPARE(parseEnvelope(std::move(m)).has_value(), parses);
}

void tst_WireFormat::readerSplitsAStreamFedByteByByteOrAllAtOnce_data()
{
    QTest::addColumn<int>("chunk");
    QTest::newRow("byte by byte") << 1;
    QTest::newRow("three bytes") << 3;
    QTest::newRow("reads of 4096") << 4096;
    QTest::newRow("all at once") << 1000000;
}

void tst_WireFormat::readerSplitsAStreamFedByteByByteOrAllAtOnce()
{
    QFETCH(int, chunk);
    // The packets take 6, 4, 28, 4 and 5004 bytes, 5046 together. Reads of 3 end inside a length
    // field; a read of 4096 ends 4050 bytes into the last body, leaving 950 for the next. The
    // empty bodies must come out as entries of their own.
    const std::vector<Bytes> sent = {fromHex("0001"), {}, encodeMessage({Hello, 1, 0, {}}), {}, Bytes(5000, 0x5a)};
    Bytes stream;
    for (const Bytes &body : sent) {
        const Bytes p = packet(body);
        stream.insert(stream.end(), p.begin(), p.end());
    }
    PacketReader reader;
    std::vector<Bytes> got;
    for (std::size_t at = 0; at < stream.size(); at += std::size_t(chunk)) {
        // The last read is cut to what remains, so a chunk larger than the stream feeds it whole.
        const std::size_t n = std::min(std::size_t(chunk), stream.size() - at);
        QCOMPARE(reader.feed(stream.data() + at, n, got), PacketReader::Status::Ok);
    }
    QCOMPARE(got, sent);
}

void tst_WireFormat::readerTakesTheLargestPacketAndRefusesOneMore()
{
    PacketReader reader;
    std::vector<Bytes> got;
    Bytes largest = packet(Bytes(MaxPacketBody, 0x11));
    QCOMPARE(reader.feed(largest.data(), largest.size(), got), PacketReader::Status::Ok);
    QCOMPARE(got.size(), std::size_t(1));
    QCOMPARE(got[0].size(), MaxPacketBody);

    // A packet that completes in the same read as the oversized length is still handed on.
    got.clear();
    Bytes stream = packet(fromHex("aa"));
    // Four length bytes with no body behind them: the refusal must come from the announced size
    // alone, before any of the body arrives.
    const Bytes tooLong = fromHex("00100019"); // 1048601
    stream.insert(stream.end(), tooLong.begin(), tooLong.end());
    QCOMPARE(reader.feed(stream.data(), stream.size(), got), PacketReader::Status::Oversize);
    QCOMPARE(got, std::vector<Bytes>{fromHex("aa")});
    QVERIFY(reader.failed());
    // The failure is lasting: even a valid empty packet is now refused and adds nothing to the
    // list.
    const Bytes more = packet({});
    QCOMPARE(reader.feed(more.data(), more.size(), got), PacketReader::Status::Oversize);
    QCOMPARE(got.size(), std::size_t(1));
}

// No application object is created, as these tests need no event loop.
QTEST_APPLESS_MAIN(tst_WireFormat)
#include "tst_wireformat.moc"
