#pragma once

namespace fakeservice {

class FakeService;

// Each group of endpoints of the test double lives in its own source file. A new group:
// write "<group>routes.cpp" with a register<Group>Routes(FakeService &) that adds its handlers
// with server().route (exact path) or server().routePrefix (a path and everything below it,
// such as file or picture downloads), declare it here, call it in FakeService's constructor
// and list the file in CMakeLists.txt. Handlers get the parsed request (headers, query, body,
// the "Range" header for partial downloads) and return a Response; faults, delays, Brotli and
// the request log come from the server for every route.
void registerDiscoveryRoutes(FakeService &service); // discovery document, OpenID configuration
void registerAuthRoutes(FakeService &service);      // authorisation and token endpoints
void registerUserRoutes(FakeService &service);      // "/user/info"
void registerChangelogRoutes(FakeService &service); // "/products/lastchanges"
void registerCatalogueRoutes(
    FakeService &service); // "/products/info", "/user/licenses", pictures, "/products/changelog"
void registerAdditionalsRoutes(
    FakeService &service); // "/additionals/categories", "/additionals/files", "/products/swversion"
void registerUpdateRoutes(FakeService &service);
void registerDoricoRoutes(FakeService &service); // the Dorico resources archive    // "/download/oa": the program's own
                                                 // setup and its signature

} // namespace fakeservice
