/*
 * Opens a package descriptor and builds the matching Package object. openPackage parses the file
 * just to read its "type" and then hands the path to a loader, which reads the file again and does
 * its own checks. A loader returns null for text that is not a descriptor; otherwise the object
 * comes from new, and nothing here deletes it.
 */
#include "packages/packagefactory.h"

#include "packages/corvanelpackage.h"
#include "packages/descriptor_p.h"
#include "packages/talpackage.h"
#include "packages/zonextpackage.h"
#include "packages/zopackage.h"

#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QFileInfo>

#include <sstream>
#include <stdexcept>

CorvanelPackage *loadCorvanelPackage(const QString &path)
{
    const QByteArray text = descriptor::readFile(path);
    if (!descriptor::looksLikeDescriptor(text))
        return nullptr;
    return new CorvanelPackage(path, text);
}

TALPackage *loadTALPackage(const QString &path)
{
    const QByteArray text = descriptor::readFile(path);
    if (!descriptor::looksLikeDescriptor(text))
        return nullptr;
    return new TALPackage(path, text);
}

ZOPackage *loadZOPackage(const QString &path)
{
    const QByteArray text = descriptor::readFile(path);
    if (!descriptor::looksLikeDescriptor(text))
        return nullptr;
    return new ZOPackage(path, text);
}

ZONextPackage *loadZONextPackage(const QString &path)
{
    const QByteArray text = descriptor::readFile(path);
    if (!descriptor::looksLikeDescriptor(text))
        return nullptr;
    rapidjson::Document document;
    // Unlike the parse in openPackage, this one also fails on text after the first value, and a
    // failure gives null, not an exception.
    document.Parse(text.constData(), size_t(text.size()));
    if (document.HasParseError() || !document.IsObject())
        return nullptr;
    return new ZONextPackage(QFileInfo(path).absolutePath(), document);
}

Package *openPackage(const char *utf8Path)
{
    const boost::filesystem::path path(utf8Path);
    if (!boost::filesystem::exists(boost::filesystem::status(path)))
        throw std::runtime_error("Package file does not exist");

    const QString loaderPath = QString::fromStdString(path.string());
    // A file that cannot be read (a folder, say) reads as empty input and fails to parse.
    QByteArray text;
    QFile file(loaderPath);
    if (file.open(QIODevice::ReadOnly))
        text = file.readAll();
    nlohmann::json root;
    {
        // Reads the first JSON value and ignores what follows it.
        std::istringstream stream(text.toStdString());
        // Empty or malformed input throws the JSON library's parse error here, before any loader
        // runs.
        stream >> root;
    }
    if (root.is_object()) {
        const auto type = root.find("type");
        if (type != root.end()) {
            // A "type" that is not a string throws the JSON library's type error.
            const std::string name = type->get<std::string>();
            if (name == "zo")
                return loadZOPackage(loaderPath);
            if (name == "corvanel")
                return loadCorvanelPackage(loaderPath);
            if (name == "roompack")
                return loadTALPackage(loaderPath);
        }
    }
    // Reached by an object without "type", by an unknown type and by a root that is no object; for
    // the last the loader returns null.
    return loadZONextPackage(loaderPath);
}
