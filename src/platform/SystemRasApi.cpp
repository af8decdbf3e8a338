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
    TNamedLinuxRasApi(const std::vector<std::string>& ignore, bool follow) : ras_(&names_, ignore) {
        // Without the notices' socket the links are asked for on every call, as they can be.
        if (follow) {
            ras_.follow_notices();
        }
    }
    uint32_t enum_connections(TRasConn& buffer, uint32_t& size, uint32_t& connections) override {
        return ras_.enum_connections(buffer, size, connections);
    }
    std::optional<TClockReading> first_sighting() const override { return ras_.first_sighting(); }
    int change_fd() const override { return ras_.change_fd(); }
    void take_changes() override { ras_.take_changes(); }
    bool may_change() const override { return ras_.may_change(); }

private:
    TNetworkManagerNames names_;
    TLinuxRasApi ras_;
};

}  // namespace
#endif

std::unique_ptr<TRasApi> make_system_ras_api(const std::vector<std::string>& ignore, bool follow) {
#ifdef _WIN32
    // Dial-up entries are what the user made them; there is nothing always-on to leave out.
    // The dial-up call tells of no change: it is asked on every tick.
    (void)ignore;
    (void)follow;
    return std::make_unique<TWindowsRasApi>();
#else
    return std::make_unique<TNamedLinuxRasApi>(ignore, follow);
#endif
}

}  // namespace tvl
