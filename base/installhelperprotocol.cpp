/*
 * Turns helper requests and results into bytes and back, driven by one table that gives the
 * argument kinds of each command. encodeRequest, decodeRequest and RequestReader::scan walk the
 * same table row, which keeps the three agreed on the layout. On the receiving side append fills a
 * buffer up to room, next has scan measure a request from its length prefixes, and only a request
 * that has arrived whole goes to decodeRequest. The progress of scan lives in members between
 * calls and is reset when a request is taken out or the stream is given up.
 */
#include "base/installhelperprotocol.h"

#include <QIODevice>
#include <QtEndian>

#include <array>
#include <optional>
#include <span>

namespace installhelper {
namespace {

enum class Kind { Text, List, Bytes };

struct Schema
{
    QLatin1StringView command;
    std::array<Kind, 4> kinds;
    qsizetype count;
};

// A command without a row counts as having no arguments, so its arguments would stay in the stream
// and be read as the next command. count is needed because unused places in kinds are
// zero-initialised, which is the same value as Kind::Text.
constexpr std::array<Schema, 8> schemas{{
    {closeHelperCommand, {}, 0},
    {runInstallCommand, {Kind::Text, Kind::List}, 2},
    {cancelInstallCommand, {}, 0},
    {writeFileCommand, {Kind::Text, Kind::Bytes}, 2},
    {deleteFileCommand, {Kind::Text}, 1},
    {createDirCommand, {Kind::Text}, 1},
    {writeVksRegCommand, {Kind::Text, Kind::Text, Kind::Text, Kind::Text}, 4},
    {deleteVksRegCommand, {Kind::Text}, 1},
}};

// The argument kinds of a command in wire order; none for an unknown command.
std::span<const Kind> argumentsOf(const QString &command)
{
    for (const Schema &schema : schemas) {
        // The span points into the constexpr table, which has static storage, so it outlives this
        // call.
        if (command == schema.command)
            return {schema.kinds.data(), size_t(schema.count)};
    }
    return {};
}

constexpr quint32 nullLength = 0xFFFFFFFFu;

// Reads values from the front of a byte view; a read that runs past the end marks the reader
// incomplete, a value that breaks the format marks it malformed.
class Reader
{
public:
    explicit Reader(QByteArrayView bytes)
        : m_bytes(bytes)
    {}

    bool ok() const { return m_status == DecodeStatus::Complete; }
    DecodeStatus status() const { return m_status; }
    qsizetype position() const { return m_position; }

    std::optional<quint32> number()
    {
        // The status starts as Complete and never returns to it. Since each value begins with a
        // number, one failure turns all later reads into no-ops, and decodeRequest may read every
        // argument and check the status once at the end.
        if (!ok())
            return std::nullopt;
        if (m_bytes.size() - m_position < 4) {
            m_status = DecodeStatus::Incomplete;
            return std::nullopt;
        }
        const quint32 value = qFromBigEndian<quint32>(m_bytes.data() + m_position);
        m_position += 4;
        return value;
    }

    QString text()
    {
        const std::optional<quint32> length = number();
        // The null mark must be caught first: 0xFFFFFFFF is odd and above the bound, so the next
        // check would call it malformed.
        if (!length || *length == nullLength)
            return {};
        if (*length % 2 != 0 || qsizetype(*length) > maxTextBytes) {
            m_status = DecodeStatus::Malformed;
            return {};
        }
        if (!take(*length))
            return {};
        QString value(qsizetype(*length / 2), Qt::Uninitialized);
        // take has already moved the position past the text, so its start lies length bytes back.
        const char *source = m_bytes.data() + m_position - *length;
        // Code units are converted one by one from big-endian to host order: the bytes 00 41
        // become "A".
        for (qsizetype i = 0; i < value.size(); ++i)
            value[i] = QChar(qFromBigEndian<quint16>(source + 2 * i));
        // Length 0 gives an empty text that is not null, so empty and null stay different values
        // after decoding.
        return *length == 0 ? QStringLiteral("") : value;
    }

    QByteArray bytes()
    {
        const std::optional<quint32> length = number();
        if (!length || *length == nullLength)
            return {};
        if (qsizetype(*length) > maxDataBytes) {
            m_status = DecodeStatus::Malformed;
            return {};
        }
        if (!take(*length))
            return {};
        return *length == 0 ? QByteArray("") : QByteArray(m_bytes.data() + m_position - *length, qsizetype(*length));
    }

    QStringList list()
    {
        const std::optional<quint32> count = number();
        if (!count)
            return {};
        // A list has no null mark; a count of 0xFFFFFFFF is simply above the bound.
        if (*count > maxListCount) {
            m_status = DecodeStatus::Malformed;
            return {};
        }
        QStringList values;
        // A failed text ends the loop after adding one empty entry; decodeRequest then drops the
        // whole request.
        for (quint32 i = 0; i < *count && ok(); ++i)
            values.append(text());
        return values;
    }

private:
    bool take(quint32 length)
    {
        // Comparing with the bytes left, instead of adding to the position first, leaves the
        // position unchanged on failure.
        if (m_bytes.size() - m_position < qsizetype(length)) {
            m_status = DecodeStatus::Incomplete;
            return false;
        }
        m_position += qsizetype(length);
        return true;
    }

    QByteArrayView m_bytes;
    qsizetype m_position = 0;
    DecodeStatus m_status = DecodeStatus::Complete;
};

} // namespace

Request makeRunInstall(const QString &program, const QStringList &arguments)
{
    // The braces fill command, texts, list and data by position, so reordering the members of
    // Request would misplace them.
    return {QString(runInstallCommand), {program}, arguments, {}};
}

Request makeWriteFile(const QString &fileName, const QByteArray &data)
{
    return {QString(writeFileCommand), {fileName}, {}, data};
}

Request makeTextRequest(QLatin1StringView command, const QStringList &texts)
{
    return {QString(command), texts, {}, {}};
}

QByteArray encodeRequest(const Request &request)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Reader and RequestReader::item parse the 32-bit lengths of this version by hand, so the
    // version cannot change without them.
    out.setVersion(streamVersion);
    out << request.command;
    qsizetype text = 0;
    for (const Kind kind : argumentsOf(request.command)) {
        switch (kind) {
        // value() gives a null text when texts is too short, so the layout stays whole:
        // "writevksreg" with two texts is written with two null marks after them. Surplus texts
        // are not written.
        case Kind::Text: out << request.texts.value(text++); break;
        case Kind::List: out << request.list; break;
        case Kind::Bytes: out << request.data; break;
        }
    }
    return bytes;
}

Decoded decodeRequest(QByteArrayView bytes)
{
    Reader reader(bytes);
    Decoded decoded;
    decoded.request.command = reader.text();
    // If the command could not be read it is empty, no kinds are found and the loop is skipped.
    for (const Kind kind : argumentsOf(decoded.request.command)) {
        switch (kind) {
        case Kind::Text: decoded.request.texts.append(reader.text()); break;
        case Kind::List: decoded.request.list = reader.list(); break;
        case Kind::Bytes: decoded.request.data = reader.bytes(); break;
        }
    }
    decoded.status = reader.status();
    // The size tells where the next request starts. "runinstall" with program "a" and no arguments
    // takes 24 + 6 + 4 = 34 bytes. Otherwise the partly filled request is cleared, so no half-read
    // arguments reach the caller.
    if (decoded.status == DecodeStatus::Complete)
        decoded.size = reader.position();
    else
        decoded.request = {};
    return decoded;
}

RequestReader::RequestReader(qsizetype limit)
    : m_limit(limit)
{}

qsizetype RequestReader::room() const
{
    // Only bytes not yet taken out count: with a limit of 100, 80 buffered and a start of 30,
    // there is room for 50.
    return m_broken ? 0 : qMax<qsizetype>(0, m_limit - (m_buffer.size() - m_start));
}

void RequestReader::append(QByteArrayView bytes)
{
    if (m_broken)
        return;
    // What was taken out goes once it is the larger part.
    if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        // m_scanned counts from m_start, so it stays valid when the bytes move to the front.
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
    // Bytes beyond room() are dropped without a report, so the caller has to ask for room() first
    // and keep the rest.
    m_buffer.append(bytes.first(qMin(bytes.size(), room())));
}

void RequestReader::reset()
{
    m_scanned = 0;
    m_field = -1;
    m_listLeft = -1;
    m_command.clear();
}

// One length-prefixed value at the scan position: its whole size, once its bytes are there.
RequestReader::Step RequestReader::item(bool text, qsizetype &size)
{
    const qsizetype available = m_buffer.size() - m_start - m_scanned;
    if (available < 4)
        return Step::NeedMore;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_start + m_scanned);
    const qsizetype body = length == nullLength ? 0 : qsizetype(length);
    // These bounds must match those of Reader::text and Reader::bytes; a request passed here but
    // refused by decodeRequest would break the stream for good.
    if (text ? (length != nullLength && (length % 2 != 0 || body > maxTextBytes)) : body > maxDataBytes)
        return Step::Broken;
    size = 4 + body;
    // Checked before the body has arrived, so an oversized length ends the wait at once.
    if (m_scanned + size > m_limit)
        return Step::Broken;
    return available < size ? Step::NeedMore : Step::Done;
}

// Resumes where the last call stopped. m_scanned moves only past a whole value, so returning
// NeedMore anywhere loses nothing; on Done it is the size of the request.
RequestReader::Step RequestReader::scan()
{
    qsizetype size = 0;
    if (m_field < 0) {
        const Step step = item(true, size);
        if (step != Step::Done)
            return step;
        m_command = Reader(QByteArrayView(m_buffer).sliced(m_start + m_scanned, size)).text();
        m_scanned += size;
        m_field = 0;
    }
    const std::span<const Kind> kinds = argumentsOf(m_command);
    for (; m_field < qsizetype(kinds.size()); ++m_field) {
        if (kinds[size_t(m_field)] != Kind::List) {
            const Step step = item(kinds[size_t(m_field)] == Kind::Text, size);
            if (step != Step::Done)
                return step;
            m_scanned += size;
            continue;
        }
        if (m_listLeft < 0) {
            if (m_buffer.size() - m_start - m_scanned < 4)
                return Step::NeedMore;
            const quint32 count = qFromBigEndian<quint32>(m_buffer.constData() + m_start + m_scanned);
            if (count > maxListCount || m_scanned + 4 > m_limit)
                return Step::Broken;
            m_scanned += 4;
            m_listLeft = count;
        }
        // The counter drops only after a text is passed. If the second of three texts is still
        // incomplete, m_listLeft stays 2 and the next call tries that text again.
        for (; m_listLeft > 0; --m_listLeft) {
            const Step step = item(true, size);
            if (step != Step::Done)
                return step;
            m_scanned += size;
        }
        // Back to "count not read", so that a further list argument would read its own count.
        m_listLeft = -1;
    }
    return Step::Done;
}

Decoded RequestReader::next()
{
    Decoded decoded;
    if (!m_broken) {
        switch (scan()) {
        case Step::Done:
            decoded = decodeRequest(QByteArrayView(m_buffer).sliced(m_start, m_scanned));
            if (decoded.status == DecodeStatus::Complete) {
                m_start += decoded.size;
                reset();
                return decoded;
            }
            break;
        case Step::NeedMore:
            // A request that does not fit below the limit never completes.
            if (room() > 0)
                return {};
            break;
        case Step::Broken: break;
        }
    }
    // From here on append ignores its input and room() is 0; the buffered bytes are released.
    m_broken = true;
    m_buffer.clear();
    m_start = 0;
    reset();
    return {DecodeStatus::Malformed, 0, {}};
}

QByteArray encodeResult(qint32 result)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    // Always four bytes: 5 is written as 00 00 00 05, -1 as FF FF FF FF.
    out << result;
    return bytes;
}

} // namespace installhelper
