// fakexqj: the test double of the maker's web service, run by hand for local trials.
#include "platform/sessionend.h"
#include "tests/support/demo/libraryswarm.h"
#include "tests/support/fakeservice/cataloguedata.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/fileroutes.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QTextStream>

#include <memory>
#include <utility>

using fakeservice::FakeService;

// Works in stages: parse the options, optionally write the tables and end, configure the service,
// listen, publish the optional extras, then run the event loop until a session signal quits it. A
// stage that fails prints a line to stderr and returns 1; writing the tables returns 0 without
// ever opening a port.
int main(int argc, char *argv[])
{
    // A GUI application for the fonts of the product pictures, without a window or display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The constructor loads the platform plugin, so QT_QPA_PLATFORM has to be set before this
    // line; set later, it would have no effect.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fakexqj"));
    // SIGTERM, SIGINT and SIGHUP leave the event loop: the swarm's tracker and seeder end with it.
    platform::SessionEndWatcher sessionEnd;
    // A signal only ends exec(), so main returns normally and the destructors of its locals run,
    // which a plain kill would skip.
    QObject::connect(&sessionEnd, &platform::SessionEndWatcher::sessionEnding, &app, [] { QCoreApplication::quit(); });

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Test double of the XQJ web service on 127.0.0.1."));
    parser.addHelpOption();
    // The fourth argument is the default, so value(portOption) yields "8421" when the option is
    // absent and needs no isSet() check below.
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (default 8421)."),
                                        QStringLiteral("port"), QStringLiteral("8421"));
    const QCommandLineOption emailOption(QStringLiteral("email"), QStringLiteral("E-mail address of the account."),
                                         QStringLiteral("address"));
    const QCommandLineOption lifetimeOption(QStringLiteral("token-lifetime"),
                                            QStringLiteral("Lifetime of access tokens in seconds (default 3600)."),
                                            QStringLiteral("seconds"));
    const QCommandLineOption declineOption(QStringLiteral("decline"),
                                           QStringLiteral("Answer sign-ins like a user who declines."));
    const QCommandLineOption maintenanceOption(QStringLiteral("maintenance"),
                                               QStringLiteral("Report the service as under maintenance."));
    const QCommandLineOption noBrotliOption(QStringLiteral("no-brotli"),
                                            QStringLiteral("Never Brotli-encode replies."));
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("Do not print each request."));
    const QCommandLineOption largeCatalogueOption(QStringLiteral("large-catalogue"),
                                                  QStringLiteral("Serve a catalogue of thousands of products "
                                                                 "(the same as --products 5000)."));
    const QCommandLineOption productsOption(QStringLiteral("products"),
                                            QStringLiteral("Serve a catalogue of this many products, besides "
                                                           "those of the built-in tables."),
                                            QStringLiteral("count"));
    const QCommandLineOption updateOption(QStringLiteral("client-update"),
                                          QStringLiteral("Publish a newer version of the program: this setup, with the "
                                                         "signature beside it (file + \".sig\")."),
                                          QStringLiteral("setup"));
    const QCommandLineOption swarmOption(QStringLiteral("library-swarm"),
                                         QStringLiteral("Seed one owned library of the catalogue from a loopback swarm "
                                                        "(opentracker and a seeder) working in this folder."),
                                         QStringLiteral("folder"));
    const QCommandLineOption doricoOption(
        QStringLiteral("dorico"),
        QStringLiteral("Dorico endpoints on the first libraries and the Dorico resources archive."));
    const QCommandLineOption tablesOption(
        QStringLiteral("write-catalogue-tables"),
        QStringLiteral("Write the rows of the program's install-folder table and ZO "
                       "data-file list that the catalogues need into this folder, and end."),
        QStringLiteral("folder"));
    parser.addOptions({portOption, emailOption, lifetimeOption, declineOption, maintenanceOption, noBrotliOption,
                       quietOption, largeCatalogueOption, productsOption, updateOption, swarmOption, doricoOption,
                       tablesOption});
    // Ends the process itself on --help or an unknown option, so the code below sees only options
    // registered above.
    parser.process(app);

    // Handled before the service is created, since writing the tables needs neither a port nor an
    // account.
    if (parser.isSet(tablesOption)) {
        const fakeservice::CatalogueTables tables = fakeservice::catalogueTables();
        const QString folder = parser.value(tablesOption);
        // Each pair joins a file name to its bytes, so one loop body writes both files; if the
        // second fails, the first stays on disk.
        for (const auto &[name, bytes] : {std::pair{QStringLiteral("installfolders.csv"), tables.installFolders},
                                          std::pair{QStringLiteral("zolibs_filelist.csv"), tables.zoDataFiles}}) {
            QFile file(folder + QLatin1Char('/') + name);
            // WriteOnly truncates an existing file but creates no folder, so a missing folder
            // fails at open(). A short write, or -1 from write(), fails the size comparison.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
                QTextStream(stderr) << "fakexqj: cannot write " << file.fileName() << "\n";
                return 1;
            }
        }
        return 0;
    }

    FakeService service;
    if (parser.isSet(emailOption))
        service.setEmail(parser.value(emailOption));
    if (parser.isSet(lifetimeOption))
        service.setTokenLifetime(parser.value(lifetimeOption).toInt());
    // The options are negative and the setters positive: without --decline, isSet() is false and
    // the service approves sign-ins. The Brotli switch below is turned round the same way.
    service.setApproving(!parser.isSet(declineOption));
    service.server().setBrotli(!parser.isSet(noBrotliOption));
    // Tested before --large-catalogue, so an explicit count wins when both are given.
    if (parser.isSet(productsOption)) {
        bool valid = false;
        const int products = parser.value(productsOption).toInt(&valid);
        // toInt() returns 0 for text such as "abc", which would pass the range check, so valid is
        // tested as well. Both 0 and 1000000 are accepted.
        if (!valid || products < 0 || products > 1000000) {
            QTextStream(stderr) << "fakexqj: --products takes a count from 0 to 1000000\n";
            return 1;
        }
        service.setCatalogue(fakeservice::generateCatalogue(6, products));
    } else if (parser.isSet(largeCatalogueOption)) {
        service.setCatalogue(fakeservice::largeCatalogue());
    }
    if (parser.isSet(doricoOption))
        service.useDemoDorico();
    // Has to follow the choice of catalogue and the Brotli switch: the bodies encoded here are
    // those of the catalogue now set, and with Brotli off the work would be wasted. It precedes
    // listening, so no client waits for it.
    if (service.server().brotli()) {
        service.server().encodeAhead(service.productsInfoBody());
        service.server().encodeAhead(service.catalogue().userLicenses);
    }

    QTextStream out(stdout);
    bool ok = false;
    const quint16 port = quint16(parser.value(portOption).toUInt(&ok));
    // When the text is not a number, ok is false and start() is not called; both failures share
    // the message, which prints the port as typed.
    if (!ok || !service.start(port)) {
        QTextStream(stderr) << "fakexqj: cannot listen on 127.0.0.1:" << parser.value(portOption) << "\n";
        return 1;
    }
    if (parser.isSet(maintenanceOption)) {
        // Changes one field in a copy of the current document and puts the whole back, so the
        // other fields stay as they were.
        QJsonObject doc = service.discoveryDocument();
        doc.insert(QStringLiteral("serviceState"), QStringLiteral("Maintenance"));
        service.setDiscoveryDocument(doc);
    }
    if (parser.isSet(updateOption)) {
        QFile setup(parser.value(updateOption));
        // The signature's name is the setup's full name plus the suffix: "setup.bin" needs
        // "setup.bin.sig" in the same folder.
        QFile signature(parser.value(updateOption) + QStringLiteral(".sig"));
        // Both files must open before anything is published, so a setup is not offered without its
        // signature file.
        if (!setup.open(QIODevice::ReadOnly) || !signature.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "fakexqj: cannot read the setup or its signature\n";
            return 1;
        }
        service.setClientUpdate(setup.readAll(), signature.readAll());
        // Reads the document afresh, so the "Maintenance" state set above survives when both
        // options are given.
        QJsonObject doc = service.discoveryDocument();
        doc.insert(QStringLiteral("oaLatestVersionReadable"), QStringLiteral("999.0.0"));
        service.setDiscoveryDocument(doc);
    }
    // Files the changelog under the product id that the discovery document itself announces, so
    // the two agree. This runs whatever the options are.
    service.setChangelog(service.discoveryDocument().value(QStringLiteral("oaProdGuid")).toString(),
                         QStringLiteral("## 1.2.643\n- Sign-in through the browser.\n"));

    // Declared before library and therefore destroyed after it, as locals go in reverse order; the
    // swarm is given references to both files and service.
    fakeservice::FileRoutes files(service);
    // Stays null without --library-swarm. It is declared outside the if so that the swarm lives
    // until main returns, not just to the end of that block.
    std::unique_ptr<demo::LibrarySwarm> library;
    if (parser.isSet(swarmOption)) {
        library = std::make_unique<demo::LibrarySwarm>(service, files, parser.value(swarmOption));
        if (!library->start()) {
            QTextStream(stderr) << "fakexqj: the library swarm did not start: " << library->error() << "\n";
            return 1;
        }
        out << "fakexqj seeding the library \"" << library->productName() << "\" (file id " << library->fileId()
            << ")\n";
    }

    out << "fakexqj listening on " << service.baseUrl() << "\n"
        << "Point the program at it with:\n"
        << "  export ORV_API_HOST=" << service.baseUrl() << "\n";
    // QTextStream buffers its output, so without this flush the address could stay unseen while
    // exec() runs.
    out.flush();
    if (!parser.isSet(quietOption)) {
        // The lambda holds out by reference, which is valid because main stays in exec() while
        // requests come in. Each line is flushed so that it shows at once.
        QObject::connect(&service.server(), &fakeservice::HttpServer::requestReceived, &app,
                         [&out](const fakeservice::Request &r) {
                             out << r.method << ' ' << r.path << "\n";
                             out.flush();
                         });
    }
    return app.exec();
}
