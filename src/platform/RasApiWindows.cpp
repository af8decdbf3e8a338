#include "RasApi.h"

#include <windows.h>

#include <cstring>

// Declared here rather than taken from the SDK's dial-up header: the program needs this one
// call with the record in its first, ANSI form.
extern "C" DWORD WINAPI RasEnumConnectionsA(void* rasconn, DWORD* size, DWORD* connections);

namespace tvl {
namespace {

// The record as this Windows build lays it out: the handle is pointer-sized, so a 64-bit
// build passes a larger dwSize than 412, and each build passes the size of its own layout.
struct TNativeRasConn {
    DWORD dwSize;
    HANDLE hrasconn;
    char szEntryName[kRasMaxEntryName + 1];
    char szDeviceType[17];
    char szDeviceName[129];
};

}  // namespace

uint32_t TWindowsRasApi::enum_connections(TRasConn& buffer, uint32_t& size, uint32_t& connections) {
    TNativeRasConn native{};
    native.dwSize = static_cast<DWORD>(sizeof native);
    DWORD native_size = size >= sizeof(TRasConn) ? static_cast<DWORD>(sizeof native) : 0;
    DWORD native_connections = 0;
    const DWORD result = RasEnumConnectionsA(&native, &native_size, &native_connections);
    connections = native_connections;
    if (result == 0 && native_connections > 0) {
        std::memcpy(buffer.szEntryName, native.szEntryName, sizeof buffer.szEntryName);
    }
    return result;
}

}  // namespace tvl
