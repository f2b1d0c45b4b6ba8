/*
 * Builds the playback template XML as a DOM tree in memory and returns it as bytes; writing it to
 * disk is left to the caller. Text values pass through one helper that filters control characters,
 * while escaping is left to QDomDocument. The result depends only on the arguments.
 */
#include "tasks/dorico/doricotemplate.h"

#include <QDomDocument>

namespace dorico {

namespace {

// Keeps tab, line feed, carriage return and everything from the space on; drops the other
// control characters, which an XML 1.0 file must not hold.
QString xmlText(const QString &text)
{
    // Reserving the input length is enough, since characters are only dropped: "A", U+0001, "B"
    // becomes "AB".
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')
            out.append(c);
    }
    return out;
}

// Empty text gives an element without a text node, which is how creator is written.
QDomElement textElement(QDomDocument &document, const QString &tag, const QString &text)
{
    QDomElement element = document.createElement(tag);
    if (!text.isEmpty())
        element.appendChild(document.createTextNode(xmlText(text)));
    return element;
}

} // namespace

// The entries follow the order of configIds, so the caller's order is kept in the file. An empty
// list still produces an entries element, just without children.
QByteArray playbackTemplateXml(const QString &name, const QString &description, const QStringList &configIds)
{
    QDomDocument document;
    // Must be appended before the root, because an XML declaration is only allowed at the very
    // start. The declared encoding matches toByteArray, which returns UTF-8.
    document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"),
                                                              QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
    QDomElement root = document.createElement(QStringLiteral("playbackTemplateSpec"));
    document.appendChild(root);
    // The name "My Set" gives the id "playbacktemplate.user.my_set": spaces turn into underscores
    // here, and the lower case is applied where the id is written. The name element keeps the
    // original spelling.
    QString id = QStringLiteral("playbacktemplate.user.") + name;
    id.replace(QLatin1Char(' '), QLatin1Char('_'));
    root.appendChild(textElement(document, QStringLiteral("fileVersion"), QStringLiteral("1.1000")));
    root.appendChild(textElement(document, QStringLiteral("playbackTemplateSpecID"), id.toLower()));
    root.appendChild(textElement(document, QStringLiteral("name"), name));
    root.appendChild(textElement(document, QStringLiteral("creator"), QString()));
    root.appendChild(textElement(document, QStringLiteral("description"), description));
    root.appendChild(textElement(document, QStringLiteral("version"), QStringLiteral("1")));
    QDomElement entries = document.createElement(QStringLiteral("entries"));
    entries.setAttribute(QStringLiteral("array"), QStringLiteral("true"));
    for (const QString &configId : configIds) {
        QDomElement entry = document.createElement(QStringLiteral("entry"));
        // Both elements are written empty for each entry; only the configID differs between
        // entries.
        entry.appendChild(document.createElement(QStringLiteral("instrumentFamilies")));
        entry.appendChild(document.createElement(QStringLiteral("instruments")));
        QDomElement config = document.createElement(QStringLiteral("endpointConfig"));
        config.appendChild(textElement(document, QStringLiteral("configID"), configId));
        entry.appendChild(config);
        entries.appendChild(entry);
    }
    root.appendChild(entries);
    return document.toByteArray(4);
}

} // namespace dorico
