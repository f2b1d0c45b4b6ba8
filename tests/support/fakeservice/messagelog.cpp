/*
 * Chains itself into Qt's message handling and keeps the text of each message in one static list,
 * which clear() empties and lineWithSecret() searches.
 */
#include "tests/support/fakeservice/messagelog.h"

#include <QtGlobal>

namespace fakeservice {
namespace {

QStringList lines;
QtMessageHandler previousHandler = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    lines << text;
    // Passes the message on, so output still appears as before.
    if (previousHandler)
        previousHandler(type, context, text);
}

} // namespace

void MessageLog::install()
{
    previousHandler = qInstallMessageHandler(collect);
}

void MessageLog::clear()
{
    lines.clear();
}

QString MessageLog::lineWithSecret(const QStringList &secrets)
{
    for (const QString &line : std::as_const(lines)) {
        // This marker counts whatever secrets holds.
        if (line.contains(QLatin1String("code=")))
            return line;
        for (const QString &secret : secrets) {
            // Every string contains the empty one, so an unset secret would match any line.
            if (!secret.isEmpty() && line.contains(secret))
                return line;
        }
    }
    return {};
}

} // namespace fakeservice
