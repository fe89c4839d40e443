#pragma once

#include "VantrelAI/Panel/LocalModelsRules.hpp"
#include "VantrelAI/UI/AIPanelContext.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <memory>

class QMenu;

class QLabel;
class QVBoxLayout;

namespace vantrel {

// One catalogue model in the on-device models list: status dot, name and blurb, then either the
// download's progress with its cancel control, or the badges and (when not on disk) the download
// control. A click selects a downloaded model; its context menu offers "Uninstall". Main thread.
class LocalModelRow : public QWidget {
    Q_OBJECT
public:
    LocalModelRow(const LocalModelsRules::Row& row, double progress, LocalModelStore& store, QWidget* parent = nullptr);

    const LocalModelsRules::Row& row() const { return row_; }
    // Each present only in the states that show it.
    QAbstractButton* downloadButton() const { return download_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    QLabel* progressText() const { return progressText_; }
    // The row's context menu: for a downloaded row the one destructive item "Uninstall", with its
    // trash symbol; nothing for other rows.
    std::unique_ptr<QMenu> makeContextMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    LocalModelsRules::Row row_;
    LocalModelStore& store_;
    QAbstractButton* download_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
    QLabel* progressText_ = nullptr;
};

// The on-device models section of the config tab: the catalogue with the model recommended for
// this machine, what is downloaded, downloading and selected, the last download error, and a
// notice while the helper program is not installed. It mirrors the helper's downloads while it is
// shown, so a download started in another tool appears here. Main thread.
class LocalModelsView : public QWidget {
    Q_OBJECT
public:
    explicit LocalModelsView(AIPanelContext context, QWidget* parent = nullptr);
    ~LocalModelsView() override;

    std::vector<LocalModelRow*> rows() const;
    QWidget* engineNotice() const { return notice_; }
    QLabel* errorText() const { return error_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildRows();

    AIPanelContext context_;
    QWidget* notice_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
    QLabel* error_ = nullptr;
    bool syncing_ = false;
};

}  // namespace vantrel
