#include "privileged/helperconfig.h"
#include "privileged/installhelper.h"
#include "privileged/starterwatch.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <csignal>

// Exit codes: 0 after "closehelper" or when the program that started the helper has gone,
// 1 when it cannot listen, 2 for bad options. (126 and 127 are pkexec's own.)
int main(int argc, char *argv[])
{
    // The starter's end may take the reader of its standard error with it: a line written then
    // must not end the helper before it has stopped its setups and removed their copies.
    ::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QString error;
    const std::optional<HelperConfig> config = helperConfig(QCoreApplication::arguments(), &error);
    if (!config) {
        qCritical().noquote() << error;
        return 2;
    }

    StarterWatch starter;
    QObject::connect(&starter, &StarterWatch::gone, &app, [] {
        qInfo("The program that started the install helper has gone");
        QCoreApplication::quit();
    });
    starter.start();

    InstallHelper helper(*config);
    if (!helper.listen(&error)) {
        qCritical().noquote() << "Install helper cannot listen:" << error;
        return 1;
    }
    return QCoreApplication::exec();
}
