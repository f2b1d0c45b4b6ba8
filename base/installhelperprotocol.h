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
inline constexpr qsizetype maxDataBytes = qsizetype(64) << 20;
// The most one request may hold as a whole (a file's data with its name and then some); what a
// connection may have pending.
inline constexpr qsizetype maxRequestBytes = maxDataBytes + 4 * maxTextBytes;

struct Request
{
    QString command;
    QStringList texts; // the text arguments in wire order
    QStringList list;  // "runinstall": the program's arguments
    QByteArray data;   // "writefile": the file's content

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
    Complete,   // request holds the request, size its length in bytes
    Incomplete, // more bytes are needed
    Malformed,  // the bytes can never form a request (odd text length, a bound exceeded)
};

struct Decoded
{
    DecodeStatus status = DecodeStatus::Incomplete;
    qsizetype size = 0;
    Request request;
};

// Decodes the request at the start of bytes. An unknown command is complete with no arguments.
Decoded decodeRequest(QByteArrayView bytes);

// Reads requests from a byte stream as their bytes arrive, in pieces of any size. Where the
// request being read stands is kept between arrivals, so each byte is looked at a bounded
// number of times however the request is split; complete requests are taken out one by one.
// A request that would hold more than the limit is malformed as soon as its lengths say so.
class RequestReader
{
public:
    explicit RequestReader(qsizetype limit = maxRequestBytes);

    // How many more bytes may be appended now; 0 while a request of the limit's size waits.
    qsizetype room() const;
    void append(QByteArrayView bytes);
    // The next request: Complete (taken out of the reader), Incomplete (more bytes needed), or
    // Malformed (for good: the stream cannot be read on).
    Decoded next();

private:
    enum class Step { Done, NeedMore, Broken };
    Step scan();
    Step item(bool text, qsizetype &size);
    void reset();

    QByteArray m_buffer;
    qsizetype m_start = 0;   // where the request being read starts in the buffer
    qsizetype m_scanned = 0; // how much of it is known to be whole
    int m_field = -1;        // the argument being read; -1 the command
    qint64 m_listLeft = -1;  // texts still to come in a list; -1 before its count
    qsizetype m_limit;
    bool m_broken = false;
    QString m_command;
};

QByteArray encodeResult(qint32 result);

} // namespace installhelper
