#pragma once

#include <QObject>

#include <memory>
#include <string>

class APIXQJ;
class MQTokenProvider;
class ServiceAddresses;
class SignIn;
class WebRequests;

// Shares the access token with the maker's other programs through the token provider, and
// gets a valid token for a start that asks for one (refresh, or the endpoints first when the
// chain has not run). Emits the client's token-sharing signals.
class TokenSharing : public QObject
{
    Q_OBJECT

public:
    TokenSharing(APIXQJ &api, SignIn &signIn, WebRequests &requests, ServiceAddresses &addresses);
    // First of the client's parts to go: it stops its transport peer and waits for its tasks.
    ~TokenSharing() override;

    // None when the auth broker's settings are malformed (the program then shares no token).
    MQTokenProvider *provider() const { return m_provider.get(); }
    std::string accessTokenForSharing();
    void provideMQAccessTokenFromExt();
    // Hands the current token (or none) to the consumers.
    void pushToken();

private:
    void fetchEndpointsForSharing();
    void refreshForSharing();
    // Hands the valid token to the consumers; mqTokenSent once the update has run.
    void pushTokenForSharing();

    APIXQJ &m_api;
    SignIn &m_signIn;
    WebRequests &m_requests;
    ServiceAddresses &m_addresses;
    std::unique_ptr<MQTokenProvider> m_provider;
    // The next sign-in or refresh pushes the token (a consumer got an empty one meanwhile).
    bool m_pushOnNextLinking = false;
};
