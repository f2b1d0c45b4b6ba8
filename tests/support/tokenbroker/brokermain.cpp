// The maker's local auth broker as the tests play it: it hosts the broker hub at the auth
// broker's pipe (the settings of account/servicesettings name it, as for the program) and
// takes the broker's side of the challenge handshake. Tests copy it as
// "OrvaneMarquelAuthHelper" and sign the copy. It prints "ready" once it listens and ends when
// its stdin closes.
#include "account/servicesettings.h"
#include "common/transport/brokerendpoint.h"
#include "common/transport/transportlink.h"
#include "platform/localpipe.h"
#include "tests/support/tokenbroker/brokerchallengepolicy.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

using namespace xqj::common;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    const auth::AuthBrokerSettings settings = ServiceSettings::authBroker();
    transport::TransportBackendConfig config = auth::authBrokerConfig(settings);
    config.policyFactory = BrokerChallengePolicy::factory(settings.sharedKey, settings.macLabel);
    std::unique_ptr<transport::BrokerEndpoint> endpoint = transport::makeEndpoint(config, true);
    if (!endpoint) {
        std::fprintf(stderr, "no endpoint for %s\n", config.endpointId.c_str());
        return 2;
    }
    transport::TransportLink link(std::move(endpoint), transport::TransportLink::BrokerOnly, {}, config.payloadSize);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });

    // The hub listens once its socket is there.
    const QString socket = QString::fromStdString(platform::pipeFolder() + "/" + config.endpointId + ".sock");
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (QFileInfo::exists(socket)) {
            poll.stop();
            std::printf("ready\n");
            std::fflush(stdout);
        }
    });
    poll.start(5);
    return app.exec();
}
