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
    uint32_t enum_connections(TRasConn& buffer, uint32_t& size, uint32_t& connections) override {
        return ras_.enum_connections(buffer, size, connections);
    }

private:
    TNetworkManagerNames names_;
    TLinuxRasApi ras_{&names_};
};

}  // namespace
#endif

std::unique_ptr<TRasApi> make_system_ras_api() {
#ifdef _WIN32
    return std::make_unique<TWindowsRasApi>();
#else
    return std::make_unique<TNamedLinuxRasApi>();
#endif
}

}  // namespace tvl
