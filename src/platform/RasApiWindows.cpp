// SPDX-License-Identifier: GPL-3.0-or-later
#include "RasApi.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Declared here rather than taken from the SDK's dial-up header: the program needs this one
// call with the record in its first, ANSI form.
extern "C" DWORD WINAPI RasEnumConnectionsA(void* rasconn, DWORD* size, DWORD* connections);

namespace tvl {
namespace {

// The record in the dial-up API's first, ANSI form, laid out as the API lays it out: packed to
// 4 bytes. The handle is pointer-sized, so each build passes the size of its own layout: 412
// bytes with the name at 8 for 32-bit, 416 with the name at 12 for 64-bit. Both layouts are
// checked in every build, through the handle's size alone.
#pragma pack(push, 4)
template <typename THandle>
struct TRasConnOf {
    DWORD dwSize;
    THandle hrasconn;
    char szEntryName[kRasMaxEntryName + 1];
    char szDeviceType[17];
    char szDeviceName[129];
};
#pragma pack(pop)

template <typename THandle, size_t size, size_t name, size_t device_type, size_t device_name>
constexpr bool laid_out_as() {
    using T = TRasConnOf<THandle>;
    return sizeof(T) == size && offsetof(T, szEntryName) == name &&
           offsetof(T, szDeviceType) == device_type && offsetof(T, szDeviceName) == device_name;
}
static_assert(laid_out_as<uint32_t, 412, 8, 265, 282>(), "the 32-bit record");
static_assert(laid_out_as<uint64_t, 416, 12, 269, 286>(), "the 64-bit record");

using TNativeRasConn = TRasConnOf<HANDLE>;
static_assert(sizeof(void*) == 8 ? laid_out_as<HANDLE, 416, 12, 269, 286>()
                                 : laid_out_as<HANDLE, 412, 8, 265, 282>(),
              "this build's record");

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
