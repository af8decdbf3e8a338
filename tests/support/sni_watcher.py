#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A StatusNotifierWatcher on a test's private bus, as a desktop's panel runs one.

Usage: sni_watcher.py BUS_ADDRESS [--no-host] [--hold-host-answers]

Items register with RegisterStatusNotifierItem and are listed in RegisteredStatusNotifierItems
until their owner leaves the bus. A host is registered from the start (IsStatusNotifierHostRegistered
is true) unless --no-host is given; RegisterStatusNotifierHost registers one later. Writes
"ready" to descriptor 3, when that is open, once it owns its name. Ends on SIGTERM.

With --hold-host-answers it answers no question for IsStatusNotifierHostRegistered until SIGUSR1;
then it leaves the bus name first, answers them all after that (true), and last emits
StatusNotifierItemRegistered("held answers given"), so a test sees when they have come. Each
question it holds it tells with StatusNotifierItemRegistered("question held").
"""
import os
import signal
import sys

from gi.repository import Gio, GLib

NAME = 'org.kde.StatusNotifierWatcher'
PATH = '/StatusNotifierWatcher'
INTERFACE = '''
<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <signal name="StatusNotifierHostUnregistered"/>
 </interface>
</node>'''


def say_ready():
    try:
        os.write(3, b'ready\n')
        os.close(3)
    except OSError:
        pass


def main():
    address = sys.argv[1]
    state = {'host': '--no-host' not in sys.argv[2:], 'released': False}
    hold = '--hold-host-answers' in sys.argv[2:]
    held = []  # the invocations of the questions held back
    items = {}  # item ("bus name/path") -> its name watch
    loop = GLib.MainLoop()
    bus = Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)

    def emit(name, arguments=None):
        if not bus.is_closed():
            bus.emit_signal(None, PATH, NAME, name, arguments)

    def vanished(item):
        if item in items:
            Gio.bus_unwatch_name(items.pop(item))
            emit('StatusNotifierItemUnregistered', GLib.Variant('(s)', (item,)))

    def call(_bus, sender, _path, interface, method, arguments, invocation):
        if interface == 'org.freedesktop.DBus.Properties':
            # Only while answers are held: the properties come here rather than to get().
            name = arguments.unpack()[1]
            if method == 'Get' and name == 'IsStatusNotifierHostRegistered':
                held.append(invocation)
                emit('StatusNotifierItemRegistered', GLib.Variant('(s)', ('question held',)))
            elif method == 'Get':
                invocation.return_value(GLib.Variant('(v)', (get(None, None, None, None, name),)))
            else:
                invocation.return_dbus_error('org.freedesktop.DBus.Error.NotSupported', method)
            return
        service = arguments.unpack()[0]
        if method == 'RegisterStatusNotifierItem':
            # A path names an object of the caller; a bus name its /StatusNotifierItem.
            if service.startswith('/'):
                owner, item = sender, sender + service
            else:
                owner, item = service, service + '/StatusNotifierItem'
            if item not in items:
                items[item] = Gio.bus_watch_name_on_connection(
                    bus, owner, Gio.BusNameWatcherFlags.NONE, None,
                    lambda _b, _n, item=item: vanished(item))
                emit('StatusNotifierItemRegistered', GLib.Variant('(s)', (item,)))
        elif method == 'RegisterStatusNotifierHost' and not state['host']:
            state['host'] = True
            emit('StatusNotifierHostRegistered')
        invocation.return_value(None)

    def get(_bus, _sender, _path, _interface, name):
        if name == 'RegisteredStatusNotifierItems':
            return GLib.Variant('as', sorted(items))
        if name == 'IsStatusNotifierHostRegistered':
            return GLib.Variant('b', state['host'])
        return GLib.Variant('i', 0)

    def give_held_answers():
        state['released'] = True
        bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                      'ReleaseName', GLib.Variant('(s)', (NAME,)), None,
                      Gio.DBusCallFlags.NONE, -1, None)
        for invocation in held:
            invocation.return_value(GLib.Variant('(v)', (GLib.Variant('b', state['host']),)))
        held.clear()
        emit('StatusNotifierItemRegistered', GLib.Variant('(s)', ('held answers given',)))
        return True

    def name_lost():
        if not state['released']:
            loop.quit()

    interface = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    bus.register_object(PATH, interface, call, None if hold else get, None)
    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: say_ready(), lambda *_: name_lost())
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, give_held_answers)
    loop.run()


if __name__ == '__main__':
    main()
