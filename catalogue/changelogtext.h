#pragma once

#include <QByteArray>
#include <QString>

class QNetworkReply;

namespace catalogue {

// The changelog of a reply: the "En" Markdown of its JSON object as HTML, headings two
// levels smaller; empty on a network error or a body that is not a JSON object.
QString changelogHtml(QNetworkReply *reply);
QString changelogHtmlFromBody(const QByteArray &body);

} // namespace catalogue
