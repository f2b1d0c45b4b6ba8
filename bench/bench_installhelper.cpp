// The install helper serving one client, run as this user in its test mode, for one or two
// builds of the helper side by side (rounds interleaved, medians):
//   connect   a new connection's first answer ("cancelinstall"): the client check included
//   file      "writefile" with 32 MiB of data, sent in 64 KiB pieces, until its answer
//   list      "runinstall" with 100 texts of 512 KiB (50 MiB), sent in 64 KiB pieces, until
//             its answer (refused either way)
// This program signs itself with a CA made for the run, so the helper admits it.
//
//   bench_installhelper HELPER [OTHER HELPER] [rounds, default 5]
#include "base/installhelperprotocol.h"
#include "tests/support/codesigning.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace installhelper;

namespace {

// One helper under test. main fills in program, start chooses the socket path and launches the
// process, exchange needs only the socket path, and main kills the process at the end. QProcess
// can be neither copied nor moved, so main holds each Helper through a unique_ptr in its vector.
struct Helper
{
    QString program;
    QString socket;
    QProcess process;
};

bool start(Helper &helper, const QString &folder, const QString &anchors)
{
    QDir().mkpath(folder);
    helper.socket = folder + QStringLiteral("/helper.sock");
    helper.process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    // Each helper logs its errors into its own folder, so two builds do not mix their messages;
    // standard output is passed on to this program's own.
    helper.process.setStandardErrorFile(folder + QStringLiteral("/helper.log"));
    helper.process.start(helper.program,
                         {QStringLiteral("--socket"), helper.socket, QStringLiteral("--trust-anchor"), anchors,
                          QStringLiteral("--signer"), QStringLiteral("XQJ"), QStringLiteral("--setup-folder"),
                          folder + QStringLiteral("/setups"), QStringLiteral("--allowed-root"),
                          folder + QStringLiteral("/root"), QStringLiteral("--registry-folder"),
                          folder + QStringLiteral("/registry")});
    if (!helper.process.waitForStarted(10000))
        return false;
    const QDeadlineTimer deadline(20000);
    // The socket file is the sign that the helper is ready. waitForFinished doubles as a pause of
    // up to 100 ms between looks.
    while (!QFileInfo::exists(helper.socket) && !deadline.hasExpired())
        helper.process.waitForFinished(100);
    return !deadline.hasExpired();
}

// Milliseconds from the first byte sent to the answer; negative when none came.
double exchange(const QString &socket, const QByteArray &request, bool connectIncluded)
{
    QElapsedTimer clock;
    QLocalSocket client;
    // The clock starts either here, so that setting up the connection counts, or after the
    // connection stands, so that only the transfer and the answer count.
    if (connectIncluded)
        clock.start();
    client.connectToServer(socket);
    if (!client.waitForConnected(10000))
        return -1;
    if (!connectIncluded)
        clock.start();
    constexpr qsizetype piece = 64 * 1024;
    // mid clips the last piece: 150,000 bytes go out as 65,536, 65,536 and 18,928.
    for (qsizetype offset = 0; offset < request.size(); offset += piece) {
        client.write(request.mid(offset, piece));
        // No event loop runs here, so this wait moves the buffered bytes on and keeps the request
        // from piling up in the client's buffer.
        client.waitForBytesWritten(60000);
    }
    // The first four bytes of the answer stop the clock. They are not read or checked, so a
    // refusal is timed just like a success.
    while (client.bytesAvailable() < 4) {
        if (!client.waitForReadyRead(600000))
            return -1;
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper middle
// value, the third smallest of four; no values give 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: bench_installhelper HELPER [OTHER HELPER] [rounds]\n");
        return 2;
    }
    QStringList helpers{arguments.at(1)};
    int rounds = 5;
    // Numbers and helpers may come in any order after the first argument: "a b 7" gives helpers a
    // and b with 7 rounds. The last number wins.
    for (int i = 2; i < arguments.size(); ++i) {
        bool number = false;
        const int value = arguments.at(i).toInt(&number);
        if (number)
            rounds = value;
        else
            helpers.append(arguments.at(i));
    }

    // Declared before the helpers, so it is destroyed after them and its folder outlives their
    // processes.
    QTemporaryDir scratch;
    testsupport::TestSigningAuthority authority(scratch.path() + QStringLiteral("/ca"));
    // The common name matches the --signer value that start passes, and the signing is done before
    // a helper is launched.
    if (!authority.isValid() || !authority.addSigner(QStringLiteral("maker"), QStringLiteral("/CN=XQJ"))
        || !authority.sign(QCoreApplication::applicationFilePath(), QStringLiteral("maker"))) {
        std::fprintf(stderr, "cannot sign: %s\n", qPrintable(authority.error()));
        return 1;
    }

    std::vector<std::unique_ptr<Helper>> running;
    for (int i = 0; i < helpers.size(); ++i) {
        running.push_back(std::make_unique<Helper>());
        running.back()->program = helpers.at(i);
        if (!start(*running.back(), scratch.path() + QStringLiteral("/helper%1").arg(i), authority.trustAnchorFile())) {
            std::fprintf(stderr, "helper %s did not listen\n", qPrintable(helpers.at(i)));
            return 1;
        }
    }

    const QByteArray cancel = encodeRequest(makeTextRequest(cancelInstallCommand));
    // 256 Ki characters at two bytes each in UTF-16 make the 512 KiB of one text.
    const QByteArray list = encodeRequest(
        makeRunInstall(QStringLiteral("/nowhere"), QStringList(100, QString(256 * 1024, QLatin1Char('a')))));
    struct Scenario
    {
        const char *name;
        // Takes the helper's index, because the file scenario writes below that helper's own
        // allowed root.
        std::function<QByteArray(int)> request;
        bool connectIncluded;
    };
    const std::vector<Scenario> scenarios{
        {"connect", [&](int) { return cancel; }, true},
        {"file",
         [&](int i) {
             return encodeRequest(
                 makeWriteFile(scratch.path() + QStringLiteral("/helper%1/root/f").arg(i), QByteArray(32 << 20, 'd')));
         },
         false},
        {"list", [&](int) { return list; }, false},
    };
    std::map<std::pair<int, int>, std::vector<double>> times;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t s = 0; s < scenarios.size(); ++s) {
            // Helpers alternate innermost, so a slow spell of the machine touches both builds
            // alike. The request is built before exchange is entered and so is not timed.
            for (std::size_t h = 0; h < running.size(); ++h) {
                const double ms = exchange(running[h]->socket, scenarios[s].request(int(h)),
                                           scenarios[s].connectIncluded);
                times[{int(s), int(h)}].push_back(ms);
            }
        }
    }
    for (int h = 0; h < helpers.size(); ++h)
        std::printf("helper %d: %s\n", h + 1, qPrintable(helpers.at(h)));
    // With a one-digit round count this heading is 19 characters wide, like the scenario names
    // below.
    std::printf("median of %d rounds %s", rounds, "");
    for (int h = 0; h < helpers.size(); ++h)
        std::printf("  %12s %d", "helper", h + 1);
    std::printf("\n");
    for (std::size_t s = 0; s < scenarios.size(); ++s) {
        std::printf("%-19s", scenarios[s].name);
        for (std::size_t h = 0; h < running.size(); ++h)
            std::printf("  %11.1f ms", median(times[{int(s), int(h)}]));
        std::printf("\n");
    }
    for (auto &helper : running) {
        helper->process.kill();
        helper->process.waitForFinished();
    }
    return 0;
}
