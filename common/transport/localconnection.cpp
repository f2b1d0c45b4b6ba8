/*
 * Refuses an endpoint id with std::invalid_argument unless it is fit to name a pipe.
 */
#include "common/transport/localconnection.h"

#include "common/transport/transporterrors.h"

#include <stdexcept>

namespace xqj::common::transport {

void checkEndpointId(std::string_view endpointId)
{
    // Explicit ASCII ranges do not depend on the locale, and bytes above 0x7F match none of them.
    auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
            || c == '-';
    };
    if (endpointId.empty())
        throw std::invalid_argument(errors::BadEndpointId);
    for (const char c : endpointId) {
        if (!allowed(c))
            throw std::invalid_argument(errors::BadEndpointId);
    }
}

} // namespace xqj::common::transport
