#pragma once

namespace fakeservice {

class FakeService;

// Each group of endpoints of the test double lives in its own source file.
void registerDiscoveryRoutes(FakeService &service); // discovery document, OpenID configuration
void registerAuthRoutes(FakeService &service);      // authorisation and token endpoints
void registerUserRoutes(FakeService &service);      // "/user/info"
void registerChangelogRoutes(FakeService &service); // "/products/lastchanges"

} // namespace fakeservice
