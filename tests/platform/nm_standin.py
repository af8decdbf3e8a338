#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fills python3-dbusmock's NetworkManager stand-in on a private bus with devices.

Usage: nm_standin.py BUS_ADDRESS [--hold FILE] INTERFACE[=CONNECTION_ID]...

Each INTERFACE becomes a device; one given a CONNECTION_ID gets an active connection of
that id, the others none; one ending in "~" is a device NetworkManager does not manage.
With --hold, the stand-in answers no device question until FILE exists, as a NetworkManager
busy bringing a connection up: late, or never. Waits for the stand-in to claim its name first.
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
    hold = None
    if devices[:1] == ['--hold']:
        hold, devices = devices[1], devices[2:]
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
        unmanaged = interface.endswith('~')
        interface = interface.rstrip('~')
        path = mock.AddEthernetDevice(f'device{number}', interface, DISCONNECTED)
        if unmanaged:
            dbus.Interface(bus.get_object(SERVICE, path), 'org.freedesktop.DBus.Mock') \
                .UpdateProperties('org.freedesktop.NetworkManager.Device', {'Managed': False})
        if connection_id:
            connection = settings.AddConnection({'connection': {
                'id': connection_id, 'type': 'gsm', 'uuid': str(uuid.uuid4())}})
            mock.AddActiveConnection([path], connection, '/', f'active{number}', ACTIVATED)
    if hold:
        # The stand-in answers one call at a time, so while this one waits, so does every other.
        mock.AddMethod(SERVICE, 'GetDeviceByIpIface', 's', 'o',
                       'import os, time\n'
                       f'while not os.path.exists({hold!r}):\n'
                       '    time.sleep(0.02)\n'
                       'ret = self.get_device_by_ip_iface(self, args[0])')


if __name__ == '__main__':
    main()
