#pragma once

#include <QString>
#include <QWidget>

#include <vector>

#include "VantrelKit/QVHelpContent.hpp"

class QLabel;
class QPushButton;

namespace vantrel {

// The help panel of a plug-in's inspector: a header with the plug-in's symbol, the guides the user
// can start (a guide that cannot start now shows why and is disabled; a completed one is ticked),
// then each help section with its symbol, its tip and its shortcuts, keys drawn as key caps.
// Markup becomes display text through QVHelpMarkupRuns, escaped, so no text can add markup of
// its own. Main thread.
class QVHelpPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;

    QVHelpPanel(QString title, QString headerSymbol, std::vector<QVHelpGuide> guides,
                std::vector<QVHelpSection> sections, QWidget* parent = nullptr);

    // The start button of each guide, in order.
    const std::vector<QPushButton*>& guideButtons() const { return guideButtons_; }
    // Re-reads which guides can start (after the viewer geometry or the scene changed).
    void refreshGuides();
    // A guide finished: it is ticked from now on.
    void markGuideCompleted(std::size_t index);

    // Rich text of a markup text: plain runs escaped, key runs as key caps.
    static QString richTextForMarkup(std::string_view markup);

signals:
    void guideStarted(int index);

private:
    std::vector<QVHelpGuide> guides_;
    std::vector<QPushButton*> guideButtons_;
    std::vector<QLabel*> guideSubtitles_;
};

}  // namespace vantrel
