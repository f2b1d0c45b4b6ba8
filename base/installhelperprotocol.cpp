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
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}

    bool ok() const { return m_status == DecodeStatus::Complete; }
    DecodeStatus status() const { return m_status; }
    qsizetype position() const { return m_position; }

    std::optional<quint32> number()
    {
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
        if (!length || *length == nullLength)
            return {};
        if (*length % 2 != 0 || qsizetype(*length) > maxTextBytes) {
            m_status = DecodeStatus::Malformed;
            return {};
        }
        if (!take(*length))
            return {};
        QString value(qsizetype(*length / 2), Qt::Uninitialized);
        const char *source = m_bytes.data() + m_position - *length;
        for (qsizetype i = 0; i < value.size(); ++i)
            value[i] = QChar(qFromBigEndian<quint16>(source + 2 * i));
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
        if (*count > maxListCount) {
            m_status = DecodeStatus::Malformed;
            return {};
        }
        QStringList values;
        for (quint32 i = 0; i < *count && ok(); ++i)
            values.append(text());
        return values;
    }

private:
    bool take(quint32 length)
    {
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
    out.setVersion(streamVersion);
    out << request.command;
    qsizetype text = 0;
    for (const Kind kind : argumentsOf(request.command)) {
        switch (kind) {
        case Kind::Text:
            out << request.texts.value(text++);
            break;
        case Kind::List:
            out << request.list;
            break;
        case Kind::Bytes:
            out << request.data;
            break;
        }
    }
    return bytes;
}

Decoded decodeRequest(QByteArrayView bytes)
{
    Reader reader(bytes);
    Decoded decoded;
    decoded.request.command = reader.text();
    for (const Kind kind : argumentsOf(decoded.request.command)) {
        switch (kind) {
        case Kind::Text:
            decoded.request.texts.append(reader.text());
            break;
        case Kind::List:
            decoded.request.list = reader.list();
            break;
        case Kind::Bytes:
            decoded.request.data = reader.bytes();
            break;
        }
    }
    decoded.status = reader.status();
    if (decoded.status == DecodeStatus::Complete)
        decoded.size = reader.position();
    else
        decoded.request = {};
    return decoded;
}

QByteArray encodeResult(qint32 result)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << result;
    return bytes;
}

} // namespace installhelper
