// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/Collation.h"
#include "platform/ListModel.h"
#include "platform/MessageBox.h"
#include "platform/RegionalSettings.h"
#include "platform/qt/ListViewAdapter.h"
#include "viewer/LogViewLogic.h"

namespace Ui {
class LogView;
}

namespace tvl {

// The log viewer window LogView: the log's rows in a report list, the marked duration, the
// quick selections and the column sort. Created hidden at start-up and kept for the whole run;
// showing it loads the log, closing it (or minimising it) hides it and empties the list.
class TLogView final : public QWidget, private TLogViewPanels {
    Q_OBJECT
public:
    // log_file: the log's path as the main window gives it. skip_taskbar: the program's way of
    // keeping a window out of the taskbar, run at every showing.
    TLogView(std::function<std::string()> log_file, const TRegionalSettings& settings,
             const TClock& clock, TMessageBox& boxes, std::function<void(QWidget&)> skip_taskbar,
             QWidget* parent = nullptr);
    ~TLogView() override;

    // The tray menu's item: a hidden viewer is shown (and loads the log), a visible one only
    // comes to the front.
    void show_window();

    const TLogViewLogic& logic() const { return logic_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormShow();
    void btnRefreshClick();
    void btnCloseClick();
    void fit_summary_panels();
    void renew_list_view();
    void show_summary(const std::string& pMark, const std::string& pMinuten) override;
    template <typename Action>
    void guarded(Action action);

    std::unique_ptr<Ui::LogView> ui_;
    TMessageBox& boxes_;
    std::function<void(QWidget&)> skip_taskbar_;
    TSystemCollation collation_;
    TListModel list_;
    TLogViewLogic logic_;
    TListViewAdapter adapter_;
    bool placed_ = false;
};

}  // namespace tvl
