#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDataStream>
#include <QString>
#include <QStringList>

// The install helper's protocol on its local socket, shared by the helper and its client.
//
// A request is the command text followed by that command's arguments; a result is one signed
// 32-bit integer. Both are written in Qt's data stream format version 19 (Qt 5.13), big-endian:
// a text is its byte length (0xFFFFFFFF for a null text) and its UTF-16 code units, a byte
// array its length (0xFFFFFFFF for null) and its bytes, a text list its count and its texts.
namespace installhelper {

inline constexpr QDataStream::Version streamVersion = QDataStream::Qt_5_13;

inline constexpr QLatin1StringView closeHelperCommand("closehelper");
inline constexpr QLatin1StringView runInstallCommand("runinstall");
inline constexpr QLatin1StringView cancelInstallCommand("cancelinstall");
inline constexpr QLatin1StringView writeFileCommand("writefile");
inline constexpr QLatin1StringView deleteFileCommand("deletefile");
inline constexpr QLatin1StringView createDirCommand("createdir");
inline constexpr QLatin1StringView writeVksRegCommand("writevksreg");
inline constexpr QLatin1StringView deleteVksRegCommand("deletevksreg");

// Bounds on what one request may hold; a request beyond them is malformed, and is refused
// before anything is allocated for it.
inline constexpr qsizetype maxTextBytes = qsizetype(1) << 20;
inline constexpr quint32 maxListCount = 4096;
inline constexpr qsizetype maxDataBytes = qsizetype(256) << 20;

struct Request
{
    QString command;
    QStringList texts;      // the text arguments in wire order
    QStringList list;       // "runinstall": the program's arguments
    QByteArray data;        // "writefile": the file's content

    bool operator==(const Request &) const = default;
};

Request makeRunInstall(const QString &program, const QStringList &arguments);
Request makeWriteFile(const QString &fileName, const QByteArray &data);
// A command whose arguments are texts only (or none).
Request makeTextRequest(QLatin1StringView command, const QStringList &texts = {});

// The request's bytes. The arguments written are those the command takes, from texts, list
// and data in wire order; an unknown command is written alone.
QByteArray encodeRequest(const Request &request);

enum class DecodeStatus {
    Complete,       // request holds the request, size its length in bytes
    Incomplete,     // more bytes are needed
    Malformed,      // the bytes can never form a request (odd text length, a bound exceeded)
};

struct Decoded
{
    DecodeStatus status = DecodeStatus::Incomplete;
    qsizetype size = 0;
    Request request;
};

// Decodes the request at the start of bytes. An unknown command is complete with no arguments.
Decoded decodeRequest(QByteArrayView bytes);

QByteArray encodeResult(qint32 result);

} // namespace installhelper
