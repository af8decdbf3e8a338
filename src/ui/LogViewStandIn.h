#pragma once

#include <QWidget>

namespace tvl {

// The log viewer's window until the viewer itself comes: its caption and size, empty.
class TLogViewStandIn final : public QWidget {
    Q_OBJECT
public:
    explicit TLogViewStandIn(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace tvl
