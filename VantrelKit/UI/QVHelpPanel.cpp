/*
 * Builds the help panel once, in the constructor, and afterwards only changes its guide rows.
 * Three vectors share one index, for a guide, its button and its subtitle, so the size of guides_
 * must not change after construction. A click starts the guide, emits guideStarted when that
 * succeeds, and then refreshGuides() brings the enabled state, tick and subtitle in line with the
 * guides again. Section tips and shortcuts pass through richTextForMarkup() before they reach a
 * label.
 */
#include "VantrelKit/UI/QVHelpPanel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"

namespace vantrel {

namespace {

// A symbol of the platform's set at a fixed size.
class SymbolView final : public QWidget {
public:
    SymbolView(QString name, int size, QWidget* parent) : QWidget(parent), name_(std::move(name)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(painter, name_.toStdString(), QRectF(rect()), Palette::secondary());
    }

private:
    QString name_;
};

// The text is parsed as rich text, so callers must pass it escaped, as richTextForMarkup() and
// refreshGuides() do.
QLabel* richLabel(const QString& text, QWidget* parent, QColor color) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    // HexArgb keeps the alpha: half-transparent white becomes #80ffffff, where the default name
    // would give an opaque #ffffff.
    label->setStyleSheet(QString("color: %1;").arg(color.name(QColor::HexArgb)));
    return label;
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Palette::systemFont(Palette::kCaptionFontSize, QFont::DemiBold));
    label->setStyleSheet(QString("color: %1;").arg(Palette::secondary().name(QColor::HexArgb)));
    return label;
}

}  // namespace

QString QVHelpPanel::richTextForMarkup(std::string_view markup) {
    QString html;
    for (const QVHelpRun& run : QVHelpMarkupRuns(markup)) {
        // Each run is escaped before it joins the HTML, so "a < b" goes in as "a &lt; b" and shows
        // as written.
        const QString text = QString::fromStdString(run.text).toHtmlEscaped();
        if (run.isKey) {
            // The non-breaking spaces lie inside the coloured span, which gives the cap a margin
            // of one space on each side of its text.
            html += "<span style=\"background-color:#3c3c3e; color:#f2f2f2;\">&nbsp;" + text + "&nbsp;</span>";
        } else {
            html += text;
        }
    }
    return html;
}

QVHelpPanel::QVHelpPanel(QString title, QString headerSymbol, std::vector<QVHelpGuide> guides,
                         std::vector<QVHelpSection> sections, QWidget* parent)
    : QWidget(parent), guides_(std::move(guides)) {
    setObjectName("QVHelpPanel");
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    // A name without a symbol adds no widget, so the title then starts at the left margin with no
    // gap.
    if (Symbols::has(headerSymbol.toStdString())) header->addWidget(new SymbolView(headerSymbol, 22, this));
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setFont(Palette::systemFont(15, QFont::DemiBold));
    header->addWidget(titleLabel, 1);
    layout->addLayout(header);

    if (!guides_.empty()) {
        layout->addWidget(heading(tr("Guides"), this));
        for (std::size_t i = 0; i < guides_.size(); ++i) {
            auto* row = new QVBoxLayout();
            row->setSpacing(2);
            auto* button = new QPushButton(QString::fromStdString(guides_[i].title()), this);
            button->setObjectName("QVHelpGuideButton");
            auto* subtitle = richLabel(QString(), this, Palette::secondary());
            // The index is captured by value because i moves on with the loop; it stays valid
            // because no guide is added or removed later.
            connect(button, &QPushButton::clicked, this, [this, i] {
                // When start() refuses, no signal goes out, but the refresh below still runs so
                // the row shows the guide's present state.
                if (guides_[i].start()) emit guideStarted(static_cast<int>(i));
                refreshGuides();
            });
            row->addWidget(button);
            row->addWidget(subtitle);
            layout->addLayout(row);
            guideButtons_.push_back(button);
            guideSubtitles_.push_back(subtitle);
        }
        // Must follow the loop: refreshGuides() indexes both row vectors up to guides_.size(), and
        // they are complete only here. It also fills the subtitles, which were created empty.
        refreshGuides();
    }

    for (const QVHelpSection& section : sections) {
        auto* titleRow = new QHBoxLayout();
        titleRow->setSpacing(6);
        if (Symbols::has(section.icon)) titleRow->addWidget(new SymbolView(QString::fromStdString(section.icon), 16, this));
        auto* sectionTitle = new QLabel(QString::fromStdString(section.title), this);
        sectionTitle->setFont(Palette::systemFont(Palette::kSystemFontSize, QFont::DemiBold));
        titleRow->addWidget(sectionTitle, 1);
        layout->addLayout(titleRow);
        if (!section.tipMarkup.empty()) {
            layout->addWidget(richLabel(richTextForMarkup(section.tipMarkup), this, Palette::primary()));
        }
        // Each shortcut: its keys, and under them what they do; the panel is too narrow for columns.
        for (const QVHelpShortcut& shortcut : section.shortcuts) {
            auto* keys = richLabel(richTextForMarkup(shortcut.keysMarkup), this, Palette::primary());
            auto* description = richLabel(richTextForMarkup(shortcut.descMarkup), this, Palette::secondary());
            auto* pair = new QVBoxLayout();
            pair->setSpacing(1);
            pair->addWidget(keys);
            pair->addWidget(description);
            layout->addLayout(pair);
        }
    }
    // Takes up spare height, so the rows stay together at the top when the panel is taller than
    // its content.
    layout->addStretch(1);
}

void QVHelpPanel::refreshGuides() {
    for (std::size_t i = 0; i < guides_.size(); ++i) {
        const QVHelpGuide& guide = guides_[i];
        guideButtons_[i]->setEnabled(guide.isEnabled());
        const QString tick = guide.completed() ? QStringLiteral("✓ ") : QString();
        guideSubtitles_[i]->setText(tick + QString::fromStdString(guide.subtitleToShow()).toHtmlEscaped());
    }
}

void QVHelpPanel::markGuideCompleted(std::size_t index) {
    // With three guides the valid indices are 0 to 2; an index of 3 or more is ignored.
    if (index >= guides_.size()) return;
    guides_[index].markCompleted();
    refreshGuides();
}

}  // namespace vantrel
