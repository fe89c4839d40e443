#pragma once

#include <QString>
#include <QWidget>

namespace vantrel {

// Stands where a view of the extension will go that this build does not have yet: a dashed,
// rounded box naming the view and what it will do, so the window keeps its layout and a reviewer
// sees what is missing. Main thread.
class ViewPlaceholder : public QWidget {
public:
    ViewPlaceholder(const QString& name, const QString& purpose, QWidget* parent = nullptr);

    const QString& name() const { return name_; }
    QSize sizeHint() const override { return {160, 60}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    QString purpose_;
};

}  // namespace vantrel
