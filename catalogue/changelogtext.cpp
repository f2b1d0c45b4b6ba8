/*
 * Takes the Markdown from a network reply or from a body already read, tidies its line ends and
 * headings, converts it and changes heading tags in the resulting HTML.
 */
#include "catalogue/changelogtext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

#include "account/apixqj.h"
#include "account/webrequests.h"
#include "base/texthelpers.h"

namespace catalogue {

QString changelogHtml(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return {};
    return changelogHtmlFromBody(WebRequests::readBody(reply));
}

QString changelogHtmlFromBody(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return {};
    QString text = document.object().value(QLatin1String("En")).toString();
    text.remove(QLatin1Char('\r'));
    // Gives a heading its own block: "a\n# b" becomes "a\n\n# b". A heading on the very first line
    // needs nothing.
    text.replace(QLatin1String("\n#"), QLatin1String("\n\n#"));
    QString html = markdownToHtml(text);
    html.replace(QLatin1String("<h3>"), QLatin1String("<h5>"));
    html.replace(QLatin1String("<h2>"), QLatin1String("<h4>"));
    return html;
}

} // namespace catalogue
