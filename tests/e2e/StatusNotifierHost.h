// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <string>
#include <vector>

class QDBusConnection;
class QVariant;

namespace tvl::test {

// What a desktop's panel asks of a StatusNotifierItem, on the test's private bus: the items the
// watcher lists, their properties, their menu over com.canonical.dbusmenu, a click on an entry,
// Activate, and the NewIcon signal.
class TStatusNotifierHost final : public QObject {
    Q_OBJECT
public:
    explicit TStatusNotifierHost(const std::string& bus_address);
    ~TStatusNotifierHost() override;

    struct TPixmap {
        int width = 0;
        int height = 0;
        QByteArray argb;  // ARGB32, network byte order
    };
    struct TMenuEntry {
        int id = 0;
        QString label;
        QString type;  // "separator", or empty for a standard item
    };

    // "bus name/object path" of each item the watcher lists; none while there is no watcher.
    std::vector<std::string> items();
    QString title(const std::string& item);
    // The tooltip's title, the text a panel shows first.
    QString tooltip_title(const std::string& item);
    std::vector<TPixmap> icon_pixmaps(const std::string& item);
    // The entries of the item's menu, in order.
    std::vector<TMenuEntry> menu(const std::string& item);
    void click(const std::string& item, int id);
    void activate(const std::string& item);

    // Counts the item's NewIcon signals from now on; new_icons() lets them arrive first.
    void listen_for_new_icon(const std::string& item);
    int new_icons();

private slots:
    void new_icon();

private:
    QVariant property(const std::string& item, const QString& interface, const QString& name);

    QString connection_name_;
    int new_icons_ = 0;
};

// Which of the two stopwatches the pixmaps show: "red", "green", or "unclear".
std::string stopwatch_colour(const std::vector<TStatusNotifierHost::TPixmap>& pixmaps);

}  // namespace tvl::test
