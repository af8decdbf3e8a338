// SPDX-License-Identifier: GPL-3.0-or-later
#include <memory>

#include "RasApi.h"

#ifdef __linux__
#include "NetworkManagerNames.h"
#endif

namespace tvl {

#ifdef __linux__
namespace {

// The Linux enumeration together with the names it asks NetworkManager for.
class TNamedLinuxRasApi final : public TRasApi {
public:
    explicit TNamedLinuxRasApi(const std::vector<std::string>& ignore) : ras_(&names_, ignore) {}
    uint32_t enum_connections(TRasConn& buffer, uint32_t& size, uint32_t& connections) override {
        return ras_.enum_connections(buffer, size, connections);
    }

private:
    TNetworkManagerNames names_;
    TLinuxRasApi ras_;
};

}  // namespace
#endif

std::unique_ptr<TRasApi> make_system_ras_api(const std::vector<std::string>& ignore) {
#ifdef _WIN32
    // Dial-up entries are what the user made them; there is nothing always-on to leave out.
    (void)ignore;
    return std::make_unique<TWindowsRasApi>();
#else
    return std::make_unique<TNamedLinuxRasApi>(ignore);
#endif
}

}  // namespace tvl
