#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace dorico {

// The bytes of a Dorico "playbacktemplatespec.xml": the XML declaration, then the template's
// id (the name with "_" for every space, lower case), name, description, version and one entry
// per endpoint configuration id, indented by four spaces, UTF-8. Characters that XML 1.0 cannot
// carry are left out of the texts.
QByteArray playbackTemplateXml(const QString &name, const QString &description, const QStringList &configIds);

} // namespace dorico
