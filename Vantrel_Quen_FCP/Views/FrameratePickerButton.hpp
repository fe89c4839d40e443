#pragma once

#include "Platform/UI/Popover.hpp"
#include "Vantrel_Quen_FCP/Captions/Framerate.hpp"

#include <QPointer>
#include <QWidget>

#include <vector>

class QAbstractButton;

namespace vantrel {

// The compact frame-rate chooser of the project settings row: the chosen rate's name and an up-down
// chevron on a small panel; a click opens a list of the nine rates under it (no arrow), the chosen
// one tinted, and a click on a row chooses it and closes the list. Main thread.
class FrameratePickerButton : public QWidget {
    Q_OBJECT
public:
    explicit FrameratePickerButton(Framerate selection, QWidget* parent = nullptr);

    Framerate selection() const { return selection_; }
    // The owner's rate flows in.
    void setSelection(Framerate rate);

    bool isOpen() const { return list_ != nullptr; }
    // The open list and its rows (in the order of the rates); nothing and empty while closed.
    Popover* list() const { return list_; }
    std::vector<QAbstractButton*> rows() const;

    QSize sizeHint() const override;

signals:
    void selectionChanged(vantrel::Framerate rate);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void toggleList();
    void choose(Framerate rate);

    Framerate selection_;
    QPointer<Popover> list_;
};

}  // namespace vantrel
