#pragma once

// Reading of the descriptor envelope shared by every package type (private to packages/).

#include <QByteArray>
#include <QString>

#include <rapidjson/document.h>

class Package;

namespace descriptor {

// The whole descriptor file. Throws std::runtime_error "Package file does not exist" or
// "Could not open package file".
QByteArray readFile(const QString &path);

// The loaders' quick test: the very first byte is "{" and the quoted word "version" occurs.
bool looksLikeDescriptor(const QByteArray &text);

// Standard JSON, nothing after the root value. Throws LibraryInstallerException
// (1, "invalid package format") unless the root is an object.
void parse(rapidjson::Document &document, const QByteArray &text);

// Checks the presence of the required members in their fixed order and returns "version".
// Throws LibraryInstallerException (1, "missing field: '<name>'") for the first absent one,
// and (1, "invalid package format") for a version that is not a 32-bit integer.
int checkEnvelope(const rapidjson::Value &root);

// Copies title, id, created, description, the GUIDs (by version), "installFolder" (or the
// default) and "licenseAgreement" into the package. A member of the wrong JSON type, or an
// "installFolder" that is not one plain folder name, throws (1, "invalid package format").
void applyEnvelope(Package &package, const rapidjson::Value &root, int version, const QString &defaultInstallFolder);

// Throws (1, "invalid package format").
[[noreturn]] void invalidFormat();
// Throws (1, "missing field: '<name>'").
[[noreturn]] void missingField(const char *name);

} // namespace descriptor
