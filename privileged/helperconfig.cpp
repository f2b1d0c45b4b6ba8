/*
 * Turns the program's arguments and environment into the settings the helper runs with. The way it
 * was started decides first: through pkexec the served user comes from PKEXEC_UID and any option
 * is refused, otherwise it is the process's own user and options may replace defaults. The values
 * are then filled in, and the paths that later code relies on being absolute are checked last,
 * defaults included. Each refusal returns nothing and sets error.
 */
#include "privileged/helperconfig.h"

#include "base/constants.h"
#include "base/systeminfo.h"
#include "platform/codesignature.h"
#include "platform/privilegedsocket.h"
#include "platform/systemfolders.h"

#include <QCommandLineParser>
#include <QDir>

#include <unistd.h>

namespace {

const QString serverName = QStringLiteral("oainstallserver");

// Gives folders the form AllowedFolders::locate() compares with: "\srv\data\" becomes "/srv/data".
// A trailing "/" left in place would make its test for a separator look one character too far. A
// relative path stays relative and is left to the checks at the end of helperConfig().
QString cleanFolder(const QString &path)
{
    QString cleaned = path;
    cleaned.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(cleaned);
}

} // namespace

QStringList defaultAllowedRoots()
{
    return {cleanFolder(vksServiceHubPath()), cleanFolder(productsDataPath())};
}

// The first argument is taken as the program's name, as QCommandLineParser expects, and is not
// examined as an option.
std::optional<HelperConfig> helperConfig(const QStringList &arguments, QString *error)
{
    QCommandLineParser parser;
    const QCommandLineOption socket(QStringLiteral("socket"), QStringLiteral("Listen on this socket."),
                                    QStringLiteral("path"));
    const QCommandLineOption root(QStringLiteral("allowed-root"),
                                  QStringLiteral("A folder below which files may be written and deleted (repeatable)."),
                                  QStringLiteral("folder"));
    const QCommandLineOption anchor(QStringLiteral("trust-anchor"),
                                    QStringLiteral("CA certificates (PEM) for code signatures."),
                                    QStringLiteral("file"));
    const QCommandLineOption signer(
        QStringLiteral("signer"), QStringLiteral("The signer clients and setups must carry."), QStringLiteral("name"));
    const QCommandLineOption setups(QStringLiteral("setup-folder"),
                                    QStringLiteral("Where setups are copied before they run."),
                                    QStringLiteral("folder"));
    const QCommandLineOption registry(QStringLiteral("registry-folder"),
                                      QStringLiteral("Folder of the HKEY_LOCAL_MACHINE store."),
                                      QStringLiteral("folder"));
    parser.addOptions({socket, root, anchor, signer, setups, registry});
    // parse() reports a bad option to the caller, where process() would end the program itself.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("Unexpected arguments: ") + parser.positionalArguments().join(QLatin1Char(' '));
        return std::nullopt;
    }

    HelperConfig config;
    // pkexec sets this to the id of the user who called it; getuid() would give the user the
    // helper was raised to.
    const QByteArray caller = qgetenv("PKEXEC_UID");
    config.elevated = !caller.isEmpty();
    if (config.elevated) {
        // The whole text must be a number: "1000" is taken, "abc" and "-1" are refused.
        bool ok = false;
        config.servedUserId = caller.toUInt(&ok);
        if (!ok) {
            *error = QStringLiteral("PKEXEC_UID is no user id");
            return std::nullopt;
        }
        // After this test an elevated helper has no option set, so each isSet() below is false for
        // it and the defaults apply.
        if (parser.optionNames().size() > 0) {
            *error = QStringLiteral("Options are not accepted when elevated through pkexec");
            return std::nullopt;
        }
    } else {
        config.servedUserId = unsigned(::getuid());
    }

    config.socketPath = parser.isSet(socket) ? parser.value(socket)
                                             : platform::privilegedSocketPath(serverName, config.servedUserId);
    // Roots given as options replace the defaults; they are not added to them.
    if (parser.isSet(root)) {
        for (const QString &folder : parser.values(root))
            config.allowedRoots.append(cleanFolder(folder));
    } else {
        config.allowedRoots = defaultAllowedRoots();
    }
    config.trustAnchorFile = parser.isSet(anchor) ? parser.value(anchor) : platform::defaultTrustAnchorFile();
    config.signerName = parser.isSet(signer) ? parser.value(signer) : platform::defaultSignerName();
    const QString commonData = platform::specialFolder(platform::SpecialFolder::CommonAppData);
    config.setupFolder = parser.isSet(setups) ? cleanFolder(parser.value(setups))
                                              : commonData + QStringLiteral("/orvane-installhelper");
    // Empty when the option is not given, in which case InstallHelper leaves the store's folder as
    // it is.
    config.registryFolder = parser.value(registry);
    config.vst2Folder = cleanFolder(defaultVst2Folder().toLocalFile());
    // An elevated process has other ids than the user it serves, so that user must be looked up.
    // Otherwise the two are the same and the process's own ids will do.
    config.servedUser = config.elevated ? ServedUser::lookUp(uid_t(config.servedUserId))
                                        : ServedUser{::getuid(), ::getgid(), {}};

    // An empty root would match every absolute path in locate(), since each one starts with an
    // empty text and has "/" at index 0. It fails the first test here, as a relative folder such
    // as "data" does; "/" alone fails the second.
    for (const QString &folder : std::as_const(config.allowedRoots)) {
        if (!folder.startsWith(QLatin1Char('/')) || folder == QLatin1String("/")) {
            *error = QStringLiteral("An allowed root must be an absolute folder below \"/\": ") + folder;
            return std::nullopt;
        }
    }
    if (!config.socketPath.startsWith(QLatin1Char('/')) || !config.setupFolder.startsWith(QLatin1Char('/'))) {
        *error = QStringLiteral("The socket and the setup folder must be absolute paths");
        return std::nullopt;
    }
    return config;
}
