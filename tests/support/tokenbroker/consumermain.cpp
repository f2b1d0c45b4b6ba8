// A program of the maker that takes the access token, as the tests play it. It joins the auth
// broker named by the settings (account/servicesettings) with the token client handshake,
// checks that the broker is the maker's signed program, and ends when its stdin closes.
//   consumer   announces the consumer topic, prints "ready <peer id>" once announced, then
//              "token <token>" for every update it receives, and acknowledges each
//   request    asks the provider for the token once it is listed and prints "reply <token>"
#include "account/mqtokenprovider.h"
#include "account/servicesettings.h"
#include "common/mainthreadexecutor.h"
#include "common/task_control.h"
#include "common/transport/transportpeer.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <string>

#include <unistd.h>

using namespace xqj::common::transport;

namespace {

void say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

std::string textOf(const Bytes &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

affine::affine_task<void> announce(TransportPeer &peer)
{
    // Awaited results go to a variable first: g++ 12 loses the coroutine when a co_await is
    // an `if` condition.
    const bool announced = co_await peer.registerTopic(bytesOf(MQTokenProvider::ConsumerTopic));
    say(announced ? "ready " + std::to_string(peer.id()) : std::string("failed"));
}

affine::affine_task<void> acknowledge(TransportPeer &peer, TransportMessage update)
{
    Message ack;
    ack.tag = MQTokenProvider::TokenUpdateTag;
    ack.replyTo = update.id;
    co_await peer.reply(std::int64_t(update.source), std::move(ack));
}

// True once the provider answered.
affine::affine_task<bool> askProvider(TransportPeer &peer)
{
    const std::vector<PeerInfo> peers = co_await peer.peers();
    for (const PeerInfo &info : peers) {
        if (info.description != bytesOf(MQTokenProvider::ProviderTopic))
            continue;
        Message request;
        request.tag = MQTokenProvider::TokenRequestTag;
        const auto answer = co_await peer.request(std::int64_t(info.id), std::move(request), 5000);
        if (answer && answer->tag == MQTokenProvider::TokenReplyTag) {
            say("reply " + textOf(answer->payload));
            co_return true;
        }
    }
    co_return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "consumer" && mode != "request")
        return 2;

    const xqj::async::MainThreadExecutor executor;
    TransportPeer peer(xqj::common::auth::authBrokerConfig(ServiceSettings::authBroker()), executor);
    affine::task_control tasks;
    auto run = [&](auto task) { affine::spawn(affine::schedule_on(std::move(task), executor), tasks); };

    std::unique_ptr<TransportSubscription> messages;
    std::unique_ptr<TransportSubscription> changes;
    bool answered = false;
    bool asking = false;
    bool askAgain = false;
    std::function<void()> ask;
    if (mode == "consumer") {
        messages = peer.onMessage([&](const TransportMessage &message) {
            if (message.tag != MQTokenProvider::TokenUpdateTag || message.replyTo != 0)
                return;
            say("token " + textOf(message.payload));
            run(acknowledge(peer, message));
        });
        run(announce(peer));
    } else {
        // Asks again whenever the directory changes, until the provider has answered.
        ask = [&] {
            if (answered)
                return;
            if (asking) {
                askAgain = true;
                return;
            }
            asking = true;
            run([](TransportPeer &p, bool &done, bool &busy, bool &again) -> affine::affine_task<void> {
                do {
                    again = false;
                    done = co_await askProvider(p);
                } while (!done && again);
                busy = false;
            }(peer, answered, asking, askAgain));
        };
        changes = peer.onPeersChanged([&] { ask(); });
        ask();
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    const int result = app.exec();
    messages.reset();
    changes.reset();
    tasks.cancel();
    peer.stop();
    tasks.join(true);
    return result;
}
