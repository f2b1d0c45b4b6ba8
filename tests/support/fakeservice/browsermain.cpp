// A stand-in for the user's web browser, installed as "xdg-open" in a folder that tests put
// first in PATH: it opens the authorisation address at the test double (which plays the user
// who approves) and hands the address it is redirected to to the URL-scheme handler, the
// program given in ORV_URL_HANDLER, as the desktop does for "oa-callback://" links.
#include "tests/support/fakeservice/testbrowser.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: xdg-open URL\n");
        return 1;
    }
    const QString opened = qEnvironmentVariable("ORV_BROWSER_LOG");
    if (!opened.isEmpty()) {
        QFile log(opened);
        if (log.open(QIODevice::Append))
            log.write(arguments.at(1).toUtf8() + '\n');
    }
    const QString redirect = fakeservice::followAuthorization(QUrl(arguments.at(1)));
    if (redirect.isEmpty()) {
        std::fprintf(stderr, "xdg-open: no redirect\n");
        return 1;
    }
    const QString handler = qEnvironmentVariable("ORV_URL_HANDLER");
    if (handler.isEmpty())
        return 0;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(handler, {redirect});
    if (!process.waitForFinished(20000))
        return 1;
    return process.exitCode();
}
