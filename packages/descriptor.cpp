/*
 * Reads and validates the part of a JSON descriptor that the package types share. A caller parses
 * the text, has checkEnvelope confirm the required members and return the version, and then lets
 * applyEnvelope fill the package. That order matters, because the later step indexes members
 * without testing for them. Format errors all leave through the two throwing helpers.
 */
#include "packages/descriptor_p.h"

#include "packages/libraryinstallerexception.h"
#include "packages/package.h"
#include "packages/packagepaths.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <string>

namespace descriptor {

QByteArray readFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        throw std::runtime_error("Package file does not exist");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Could not open package file");
    return file.readAll();
}

bool looksLikeDescriptor(const QByteArray &text)
{
    // A cheap filter, not a parse: leading white space already fails it, and the quoted word may
    // stand anywhere.
    return text.startsWith('{') && text.contains("\"version\"");
}

void invalidFormat()
{
    throw LibraryInstallerException(1, "invalid package format");
}

void missingField(const char *name)
{
    const std::string message = std::string("missing field: '") + name + "'";
    throw LibraryInstallerException(1, message.c_str());
}

void parse(rapidjson::Document &document, const QByteArray &text)
{
    document.Parse(text.constData(), size_t(text.size()));
    if (document.HasParseError() || !document.IsObject())
        invalidFormat();
}

int checkEnvelope(const rapidjson::Value &root)
{
    // The order decides which name is reported when several members are missing.
    for (const char *name : {"version", "id", "title", "description", "files", "created"}) {
        if (!root.HasMember(name))
            missingField(name);
    }
    const rapidjson::Value &version = root["version"];
    if (!version.IsInt())
        invalidFormat();
    return version.GetInt();
}

namespace {

// The member must exist, as checkEnvelope ensures; only its type is tested here.
QString requiredString(const rapidjson::Value &root, const char *name)
{
    const rapidjson::Value &value = root[name];
    if (!value.IsString())
        invalidFormat();
    return QString::fromUtf8(value.GetString(), qsizetype(value.GetStringLength()));
}

// An absent member gives an empty string, while one of the wrong type, null included, still
// throws.
QString optionalString(const rapidjson::Value &root, const char *name)
{
    const auto it = root.FindMember(name);
    if (it == root.MemberEnd())
        return {};
    if (!it->value.IsString())
        invalidFormat();
    return QString::fromUtf8(it->value.GetString(), qsizetype(it->value.GetStringLength()));
}

} // namespace

void applyEnvelope(Package &package, const rapidjson::Value &root, int version, const QString &defaultInstallFolder)
{
    package.title = requiredString(root, "title");
    package.id = requiredString(root, "id");
    package.created = requiredString(root, "created");
    package.description = requiredString(root, "description");
    // Up to version 2 there is a single "guid", taken as the product's; componentGuid is then left
    // as it was.
    if (version > 2) {
        package.productGuid = optionalString(root, "productGuid");
        package.componentGuid = optionalString(root, "componentGuid");
    } else {
        package.productGuid = optionalString(root, "guid");
    }
    // Tests for presence, not content, so a name that is given but invalid is refused instead of
    // being replaced by the default.
    if (root.HasMember("installFolder")) {
        package.installFolderName = optionalString(root, "installFolder");
        if (!isPlainFolderName(package.installFolderName))
            invalidFormat();
    } else {
        package.installFolderName = defaultInstallFolder;
    }
    package.licenseAgreement = optionalString(root, "licenseAgreement");
}

} // namespace descriptor
