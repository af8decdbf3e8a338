#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fills python3-dbusmock's NetworkManager stand-in on a private bus with devices.

Usage: nm_standin.py BUS_ADDRESS INTERFACE[=CONNECTION_ID]...

Each INTERFACE becomes a device; one given a CONNECTION_ID gets an active connection of
that id, the others none. Waits for the stand-in to claim its name first.
"""
import sys
import time
import uuid

import dbus

SERVICE = 'org.freedesktop.NetworkManager'
ACTIVATED = 2
DISCONNECTED = 30


def main():
    address, devices = sys.argv[1], sys.argv[2:]
    bus = dbus.bus.BusConnection(address)
    deadline = time.monotonic() + 20
    while not bus.name_has_owner(SERVICE):
        if time.monotonic() > deadline:
            sys.exit('the NetworkManager stand-in did not come up')
        time.sleep(0.02)

    mock = dbus.Interface(bus.get_object(SERVICE, '/org/freedesktop/NetworkManager'),
                          'org.freedesktop.DBus.Mock')
    settings = dbus.Interface(bus.get_object(SERVICE, '/org/freedesktop/NetworkManager/Settings'),
                              'org.freedesktop.NetworkManager.Settings')
    for number, device in enumerate(devices):
        interface, _, connection_id = device.partition('=')
        path = mock.AddEthernetDevice(f'device{number}', interface, DISCONNECTED)
        if connection_id:
            connection = settings.AddConnection({'connection': {
                'id': connection_id, 'type': 'gsm', 'uuid': str(uuid.uuid4())}})
            mock.AddActiveConnection([path], connection, '/', f'active{number}', ACTIVATED)


if __name__ == '__main__':
    main()
