/*
 * Turns the JSON array of stored files into records, refusing the whole list at the first bad
 * entry. The small converters each check one value's type and range before reading it, and the
 * reader relies on descriptor's error functions not returning.
 */
#include "packages/zofileentries_p.h"

#include "packages/descriptor_p.h"
#include "packages/packagepaths.h"

namespace {

QString safePath(const rapidjson::Value &value)
{
    if (!value.IsString())
        descriptor::invalidFormat();
    // The explicit length keeps a name with an embedded null character whole, so the path check
    // sees all of it.
    const auto clean = cleanRelativePath(QString::fromUtf8(value.GetString(), qsizetype(value.GetStringLength())));
    if (!clean)
        descriptor::invalidFormat();
    return *clean;
}

qint64 size(const rapidjson::Value &value)
{
    // A number written as 5.0 is a double to rapidjson and is refused, as is one above the signed
    // 64-bit range.
    if (!value.IsInt64() || value.GetInt64() < 0)
        descriptor::invalidFormat();
    return value.GetInt64();
}

// Written unsigned (0 to 4294967295); the signed notation of the same 32 bits is accepted.
std::uint32_t checksum(const rapidjson::Value &value)
{
    if (value.IsUint())
        return value.GetUint();
    // Reached by negative numbers alone, since IsUint took the rest: −2 becomes 4294967294.
    if (value.IsInt())
        return std::uint32_t(value.GetInt());
    descriptor::invalidFormat();
}

} // namespace

std::vector<ZoFileEntry> readZoFileEntries(const rapidjson::Value &files)
{
    if (!files.IsArray())
        descriptor::invalidFormat();
    std::vector<ZoFileEntry> entries;
    entries.reserve(files.Size());
    for (const rapidjson::Value &entry : files.GetArray()) {
        if (!entry.IsObject())
            descriptor::invalidFormat();
        // Presence is tested for all five before a value is read, because rapidjson's operator[]
        // needs an existing member.
        for (const char *name : {"checksum", "fileZ", "fileSize", "file", "installedSize"}) {
            if (!entry.HasMember(name))
                descriptor::missingField(name);
        }
        ZoFileEntry record;
        record.checksum = checksum(entry["checksum"]);
        record.fileZ = safePath(entry["fileZ"]);
        record.fileSize = size(entry["fileSize"]);
        record.file = safePath(entry["file"]);
        record.installedSize = size(entry["installedSize"]);
        const auto contentVersion = entry.FindMember("contentVersion");
        // An absent member keeps the default of 1, while an explicit null is refused as not being
        // an integer.
        if (contentVersion != entry.MemberEnd()) {
            if (!contentVersion->value.IsInt())
                descriptor::invalidFormat();
            record.contentVersion = contentVersion->value.GetInt();
        }
        const auto required = entry.FindMember("required");
        // Anything but a JSON true, such as 1 or "true", counts as false without an error.
        record.required = required != entry.MemberEnd() && required->value.IsTrue();
        entries.push_back(std::move(record));
    }
    return entries;
}
