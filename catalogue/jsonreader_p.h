#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <rapidjson/document.h>

#include <cstring>
#include <functional>
#include <memory>

// Reading the web service's JSON replies on any thread, with the lenient rules of QJsonValue:
// a missing member or one of another type reads as an empty text, an empty array or object,
// or 0; of two members with one name the last one counts.
namespace catalogue::json {

using Value = rapidjson::Value;

// A parsed reply. The allocator gives the values big blocks, so freeing the document hands
// whole blocks back instead of millions of small pieces.
class Document
{
public:
    Document()
        : m_allocator(std::make_unique<rapidjson::MemoryPoolAllocator<>>(BlockSize))
        , m_document(std::make_unique<rapidjson::Document>(m_allocator.get()))
    {}

    // False when the text is not JSON (invalid UTF-8 included). Deep nesting cannot exhaust
    // the stack: the parser keeps its own. A text held only here is read in place: the
    // document keeps it, and its texts are not copied. One shared with others is left as it is.
    bool parse(QByteArray text)
    {
        // A NUL byte is never part of a JSON text, and the parser would take one for its end.
        if (std::memchr(text.constData(), 0, size_t(text.size())))
            return false;
        constexpr unsigned flags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;
        if (!text.isDetached()) {
            m_document->Parse<flags>(text.constData(), size_t(text.size()));
        } else {
            m_text = std::move(text);
            m_document->ParseInsitu<flags | rapidjson::kParseInsituFlag>(m_text.data());
        }
        return !m_document->HasParseError();
    }
    const Value &root() const { return *m_document; }

private:
    static constexpr size_t BlockSize = 1 << 20;
    // Declared first, destroyed last: the document's values and texts live in them.
    QByteArray m_text;
    std::unique_ptr<rapidjson::MemoryPoolAllocator<>> m_allocator;
    std::unique_ptr<rapidjson::Document> m_document;
};

// A text that comes in pieces, read by the parser a byte at a time. nextPiece gives each
// piece in turn, and an empty one at the end; a piece stays valid until the next is asked for.
class PieceStream
{
public:
    using Ch = char;
    explicit PieceStream(std::function<QByteArrayView()> nextPiece)
        : m_nextPiece(std::move(nextPiece))
    {}
    Ch Peek() { return m_at != m_end || nextPiece() ? *m_at : '\0'; }
    Ch Take() { return m_at != m_end || nextPiece() ? *m_at++ : '\0'; }
    size_t Tell() const { return m_before + size_t(m_at - m_begin); }
    bool atEnd() { return m_at == m_end && !nextPiece(); }
    // Never written to.
    Ch *PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch *) { return 0; }

private:
    bool nextPiece()
    {
        if (m_ended)
            return false;
        m_before += size_t(m_end - m_begin);
        const QByteArrayView piece = m_nextPiece();
        m_ended = piece.isEmpty();
        m_begin = m_at = piece.data();
        m_end = m_begin + piece.size();
        return !m_ended;
    }

    std::function<QByteArrayView()> m_nextPiece;
    const char *m_begin = nullptr;
    const char *m_at = nullptr;
    const char *m_end = nullptr;
    size_t m_before = 0;
    bool m_ended = false;
};

// Calls visit with each element of the JSON array that the stream holds, one at a time: only
// one element is held parsed at any moment. False when the text is not a JSON array (invalid
// UTF-8 and anything after the array included) or visit returns false; the elements before
// the fault have been visited then.
template<typename Stream, typename Visit>
bool forEachElement(Stream &stream, Visit &&visit)
{
    constexpr unsigned flags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag
        | rapidjson::kParseStopWhenDoneFlag;
    const auto skipSpace = [&stream] {
        while (stream.Peek() == ' ' || stream.Peek() == '\n' || stream.Peek() == '\r' || stream.Peek() == '\t')
            stream.Take();
    };
    // An element is parsed into this buffer, and its memory used again for the next one.
    constexpr size_t BufferSize = 64 * 1024;
    const std::unique_ptr<char[]> buffer(new char[BufferSize]);
    rapidjson::MemoryPoolAllocator<> allocator(buffer.get(), BufferSize, BufferSize);
    skipSpace();
    if (stream.Peek() != '[')
        return false;
    stream.Take();
    skipSpace();
    if (stream.Peek() == ']') {
        stream.Take();
    } else {
        for (;;) {
            {
                rapidjson::Document element(&allocator);
                element.ParseStream<flags>(stream);
                if (element.HasParseError() || !visit(static_cast<const Value &>(element)))
                    return false;
            }
            allocator.Clear();
            skipSpace();
            const char next = stream.Peek();
            stream.Take();
            if (next == ']')
                break;
            if (next != ',')
                return false;
            skipSpace();
        }
    }
    skipSpace();
    return stream.atEnd();
}

inline const Value *member(const Value &object, const char *key)
{
    if (!object.IsObject())
        return nullptr;
    const rapidjson::SizeType length = rapidjson::SizeType(std::strlen(key));
    for (auto it = object.MemberEnd(); it != object.MemberBegin();) {
        --it;
        if (it->name.GetStringLength() == length && std::memcmp(it->name.GetString(), key, length) == 0)
            return &it->value;
    }
    return nullptr;
}

inline bool has(const Value &object, const char *key)
{
    return member(object, key) != nullptr;
}

inline QString text(const Value *value)
{
    return value && value->IsString() ? QString::fromUtf8(value->GetString(), qsizetype(value->GetStringLength()))
                                      : QString();
}

inline QString text(const Value &object, const char *key)
{
    return text(member(object, key));
}

inline bool textIs(const Value &object, const char *key, const char *expected)
{
    const Value *value = member(object, key);
    return value && value->IsString() && value->GetStringLength() == std::strlen(expected)
        && std::memcmp(value->GetString(), expected, value->GetStringLength()) == 0;
}

inline double number(const Value *value)
{
    return value && value->IsNumber() ? value->GetDouble() : 0.0;
}

inline double number(const Value &object, const char *key)
{
    return number(member(object, key));
}

// A size in KiB as bytes, truncated.
inline qint64 kib(const Value &object, const char *key)
{
    return qint64(number(object, key) * 1024);
}

// The elements of an array member; none when it is missing or not an array.
inline rapidjson::GenericArray<true, Value> array(const Value &object, const char *key)
{
    static const Value emptyArray(rapidjson::kArrayType);
    const Value *value = member(object, key);
    return (value && value->IsArray() ? *value : emptyArray).GetArray();
}

// The texts of an array; elements that are not texts read as empty texts.
inline QStringList texts(const Value &object, const char *key)
{
    QStringList list;
    const auto values = array(object, key);
    list.reserve(values.Size());
    for (const Value &value : values)
        list.append(text(&value));
    return list;
}

} // namespace catalogue::json
