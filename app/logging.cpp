/*
 * Sets up the program's log and feeds Qt's messages into it. setUpLogging() builds a logger, with
 * a rotating file when the folder can be used, and makes it spdlog's default. The Qt handler looks
 * that default logger up for each message, so it follows a later replacement, and then passes the
 * message on to the handler that was there before.
 */
#include "app/logging.h"

#include "platform/systemfolders.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <fcntl.h>

namespace app {

QString programDataFolder()
{
    const QString roaming = platform::specialFolder(platform::SpecialFolder::RoamingAppData);
    if (roaming.isEmpty())
        return {};
    return roaming + QStringLiteral("/XQJ/Orvane Raduziver");
}

namespace {

QtMessageHandler previousQtHandler = nullptr;

void logQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The default logger can be null, for example while setUpLogging() replaces it; the message
    // then goes to the earlier handler alone.
    if (spdlog::logger *logger = spdlog::default_logger_raw()) {
        const char *category = context.category ? context.category : "default";
        const std::string text = message.toStdString();
        switch (type) {
        case QtDebugMsg: logger->debug("Qt {}: {}", category, text); break;
        case QtInfoMsg: logger->info("Qt {}: {}", category, text); break;
        case QtWarningMsg: logger->warn("Qt {}: {}", category, text); break;
        case QtCriticalMsg: logger->error("Qt {}: {}", category, text); break;
        case QtFatalMsg:
            logger->critical("Qt {}: {}", category, text);
            // Qt ends the program after a fatal message, so the line must reach the file now and
            // not wait for the periodic flush.
            logger->flush();
            break;
        }
    }
    if (previousQtHandler)
        previousQtHandler(type, context, message);
}

} // namespace

QtMessageHandler routeQtMessagesToLog()
{
    // Qt's warnings (QML errors among them) say why something did not happen: they belong in
    // the log. Its debug and info lines stay off.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=true\n*.critical=true"));
    QtMessageHandler previous = qInstallMessageHandler(logQtMessage);
    // A second call must not chain the handler to itself.
    if (previous != logQtMessage)
        previousQtHandler = previous;
    // After a repeated call this is still the handler found by the first one, so restoring it
    // never reinstalls logQtMessage.
    return previousQtHandler;
}

Logging setUpLogging(const QString &folder, const QString &debugMarker)
{
    constexpr std::size_t maximumSize = 5 * 1024 * 1024;
    constexpr std::size_t rotatedFiles = 3;

    Logging logging;
    if (!folder.isEmpty() && QDir().mkpath(folder)) {
        const std::string file = QFile::encodeName(folder + QStringLiteral("/log.txt")).toStdString();
        try {
            // Not passed on to the programs this one starts (the helper, setups, the browser).
            spdlog::file_event_handlers handlers;
            // spdlog calls this after each opening of the file, so the fresh file made by a
            // rotation gets the flag too.
            handlers.after_open = [](const spdlog::filename_t &, std::FILE *stream) {
                ::fcntl(::fileno(stream), F_SETFD, FD_CLOEXEC);
            };
            // The false keeps a restart from rotating, so a new run appends to the current file.
            // With three older files beside it the log takes at most about 4 x 5 = 20 MiB.
            logging.sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(file, maximumSize, rotatedFiles,
                                                                                  false, handlers);
        } catch (const spdlog::spdlog_ex &error) {
            // A log that cannot be opened does not stop the program: sink stays null and the
            // logger below is made without one.
            std::fprintf(stderr, "Cannot open the log file: %s\n", error.what());
        }
    }
    // Registering a name twice throws, so an earlier logger of this name has to leave the registry
    // first.
    spdlog::drop("orvasst");
    logging.logger = logging.sink ? std::make_shared<spdlog::logger>("orvasst", logging.sink)
                                  : std::make_shared<spdlog::logger>("orvasst");
    logging.logger->set_level(spdlog::level::info);
    spdlog::register_logger(logging.logger);
    spdlog::set_default_logger(logging.logger);
    spdlog::flush_every(std::chrono::seconds(60));
    // This sets the level of the registered loggers, so it must come after the registration and
    // after the info level above, which it overrides.
    if (!debugMarker.isEmpty() && QFile::exists(debugMarker))
        spdlog::set_level(spdlog::level::debug);
    return logging;
}

} // namespace app
