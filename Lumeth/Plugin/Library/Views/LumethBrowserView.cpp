#include "Lumeth/Plugin/Library/Views/LumethBrowserView.hpp"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Lumeth/Plugin/Library/LumethLocalCatalog.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"

namespace vantrel {

namespace {

struct CategoryPill {
    const char* symbol;
    const char* label;
};
// In the order of LumethShaderCategories().
constexpr CategoryPill kPills[] = {{"sparkles", "Generator"},
                                   {"camera.filters", "Filter"},
                                   {"rectangle.2.swap", "Transition"},
                                   {"rectangle.grid.2x2", "Layout"},
                                   {"paintbrush.fill", "Color Transform"}};

constexpr int kNameRowHeight = 16;

QString categoryLabel(const std::string& category) {
    const auto& categories = LumethShaderCategories();
    const std::string normalized = LumethNormalizedCategory(category);
    for (std::size_t i = 0; i < categories.size(); ++i) {
        if (categories[i] == normalized) return QString::fromUtf8(kPills[i].label);
    }
    return QString::fromUtf8(kPills[0].label);
}

QIcon symbolIcon(const char* symbol, const QColor& color) {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, symbol, QRectF(3, 3, 18, 18), color);
    return QIcon(pixmap);
}

// A symbol the palette cannot draw falls back to a short text, so the control stays visible.
void setSymbol(QToolButton& button, const char* symbol, const QColor& color, const QString& fallback) {
    if (Symbols::has(symbol)) {
        button.setIcon(symbolIcon(symbol, color));
    } else {
        button.setText(fallback);
    }
}

QToolButton* headerToggle(const char* symbol, const QString& fallback, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    setSymbol(*button, symbol, Palette::tertiary(), fallback);
    button->setIconSize(QSize(12, 12));
    button->setFixedWidth(18);
    button->setToolTip(tooltip);
    return button;
}

}  // namespace

LumethBrowserCard::LumethBrowserCard(LumethBrowserItem item, bool favorite, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), favorite_(favorite) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    setToolTip(categoryLabel(item_.category));
}

QRect LumethBrowserCard::starRect() const { return QRect(width() - 22, 4, 18, 18); }

void LumethBrowserCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int imageHeight = height() - 3 - kNameRowHeight;
    const QRectF picture(0, 0, width(), imageHeight);
    QPainterPath rounded;
    rounded.addRoundedRect(picture, 6, 6);
    painter.save();
    painter.setClipPath(rounded);
    if (item_.thumbnail && item_.thumbnail->width > 0) {
        const QImage image(item_.thumbnail->rgba.data(), int(item_.thumbnail->width), int(item_.thumbnail->height),
                           int(item_.thumbnail->width * 4), QImage::Format_RGBA8888_Premultiplied);
        painter.drawImage(picture, image);
    } else {
        painter.fillRect(picture, Palette::white(0.06));
        Symbols::paint(painter, kPills[0].symbol, picture.adjusted(picture.width() * 0.4, imageHeight * 0.3,
                                                                   -picture.width() * 0.4, -imageHeight * 0.3),
                       Palette::white(0.25));
    }
    painter.restore();
    painter.setPen(QPen(hovered_ ? Palette::accent() : Palette::white(0.12), hovered_ ? 1.5 : 1));
    painter.drawRoundedRect(picture.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    // Type and author badges over the picture's lower edge.
    QFont badgeFont = Palette::systemFont(9, QFont::DemiBold);
    painter.setFont(badgeFont);
    const QFontMetrics metrics(badgeFont);
    qreal x = 5;
    const auto badge = [&](const QString& text, const QColor& fill) {
        const int textWidth = metrics.horizontalAdvance(text);
        const QRectF box(x, imageHeight - 18, textWidth + 10, 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 7, 7);
        painter.setPen(Palette::primary());
        painter.drawText(box, Qt::AlignCenter, text);
        x += box.width() + 4;
    };
    badge(categoryLabel(item_.category), QColor(0, 0, 0, 150));
    if (!item_.author.empty()) badge(QString::fromStdString(item_.author), QColor(0, 0, 0, 110));
    if (item_.updateAvailable) badge(tr("Update"), Palette::withOpacity(Palette::accent(), 0.8));

    Symbols::paint(painter, favorite_ ? "star.fill" : "star", starRect(),
                   favorite_ ? QColor(255, 200, 60) : Palette::white(hovered_ ? 0.7 : 0.35));

    painter.setPen(Palette::primary());
    painter.setFont(Palette::systemFont(11));
    const QRect nameRow(2, imageHeight + 3, width() - 4, kNameRowHeight);
    painter.drawText(nameRow, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(QString::fromStdString(item_.name), Qt::ElideRight, nameRow.width()));
}

void LumethBrowserCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (starRect().contains(event->position().toPoint())) {
        if (onToggleFavorite) onToggleFavorite(*this);
    } else if (onClicked) {
        onClicked(*this);
    }
}

void LumethBrowserCard::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void LumethBrowserCard::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

LumethBrowserView::LumethBrowserView(LumethLocalCatalog& catalog, QWidget* parent)
    : QWidget(parent), catalog_(catalog), model_(catalog) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 6, 4, 4);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 6, 0);
    header->setSpacing(6);
    title_ = new QLabel(tr("Shaders"), this);
    title_->setFont(Palette::systemFont(13, QFont::DemiBold));
    title_->setStyleSheet(QStringLiteral("color: %1").arg(Palette::secondary().name(QColor::HexArgb)));
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(tr("Search"));
    search_->setFont(Palette::systemFont(11));
    search_->setClearButtonEnabled(true);
    favorites_ = headerToggle("star", QStringLiteral("☆"), tr("Favourites only"), this);
    favorites_->setCheckable(true);
    refresh_ = headerToggle("arrow.clockwise", QStringLiteral("↻"), tr("Refresh"), this);
    header->addWidget(title_);
    header->addWidget(search_, 1);
    header->addWidget(favorites_);
    header->addWidget(refresh_);
    column->addLayout(header);

    auto* pills = new QHBoxLayout;
    pills->setSpacing(2);
    pills->addStretch();
    for (std::size_t i = 0; i < std::size(kPills); ++i) {
        auto* pill = new QToolButton(this);
        pill->setCheckable(true);
        pill->setAutoRaise(true);
        setSymbol(*pill, kPills[i].symbol, Palette::secondary(), tr(kPills[i].label));
        pill->setIconSize(QSize(14, 14));
        pill->setFont(Palette::systemFont(10));
        pill->setToolTip(tr("Filter by type") + " — " + tr(kPills[i].label));
        pill->setAccessibleDescription(tr(kPills[i].label));
        connect(pill, &QToolButton::toggled, this, [this, i](bool on) {
            model_.setCategoryPill(i, on);
            setNeedsRebuild();
        });
        pills_.push_back(pill);
        pills->addWidget(pill);
    }
    pills->addStretch();
    column->addLayout(pills);

    well_ = new QScrollArea(this);
    well_->setWidgetResizable(false);
    well_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    well_->setObjectName(QStringLiteral("LumethBrowserWell"));
    well_->setStyleSheet(
        QStringLiteral("#LumethBrowserWell { background: rgba(0,0,0,51); border: 1px solid %1; border-radius: 8px; }")
            .arg(Palette::white(0.12).name(QColor::HexArgb)));
    Palette::useThinScrollBars(*well_);
    well_->viewport()->setAutoFillBackground(false);
    doc_ = new QWidget;
    doc_->setAutoFillBackground(false);
    well_->setWidget(doc_);
    column->addWidget(well_, 1);
    empty_ = new QLabel(well_->viewport());
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setFont(Palette::systemFont(11));
    empty_->setStyleSheet(QStringLiteral("color: %1").arg(Palette::white(0.45).name(QColor::HexArgb)));
    empty_->hide();

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_.setQuery(text.toStdString());
        setNeedsRebuild();
    });
    // Return and Escape end editing; the text and the filter stay.
    connect(search_, &QLineEdit::returnPressed, search_, &QLineEdit::clearFocus);
    connect(favorites_, &QToolButton::toggled, this, [this](bool on) {
        model_.setFavoritesOnly(on);
        setSymbol(*favorites_, on ? "star.fill" : "star", on ? QColor(255, 200, 60) : Palette::tertiary(),
                  on ? QStringLiteral("★") : QStringLiteral("☆"));
        setNeedsRebuild();
    });
    connect(refresh_, &QToolButton::clicked, this, [this] {
        if (onRefresh) onRefresh();
    });
    setNeedsRebuild();
}

void LumethBrowserView::refreshLocal() {
    model_.forgetLocalEntries();
    builtSignature_.reset();
    setNeedsRebuild();
}

void LumethBrowserView::setCommunityListing(std::vector<LumethBrowserItem> listing) {
    model_.setFetching(false);
    model_.setCommunity(std::move(listing));
    setNeedsRebuild();
}

void LumethBrowserView::setNeedsRebuild() {
    if (rebuildScheduled_) return;
    rebuildScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        rebuildScheduled_ = false;
        rebuildIfNeeded();
    });
}

double LumethBrowserView::documentWidth() const { return well_->viewport()->width(); }

void LumethBrowserView::rebuildIfNeeded() {
    const std::string fingerprint = catalog_.entriesFingerprint();
    const std::string signature = model_.contentSignature(documentWidth(), fingerprint);
    if (builtSignature_ == signature) return;
    rebuild(fingerprint);
    builtSignature_ = signature;
}

void LumethBrowserView::rebuild(const std::string& fingerprint) {
    const auto sections = model_.buildSections(fingerprint);
    for (QWidget* child : docChildren_) child->deleteLater();
    docChildren_.clear();
    cards_.clear();
    const double width = documentWidth();
    const auto layout = LumethLayoutBrowser(sections, width, model_.fetching());
    for (const auto& title : layout.titles) {
        auto* label = new QLabel(tr(title.text.c_str()), doc_);
        label->setFont(Palette::systemFont(11, QFont::DemiBold));
        label->setStyleSheet(QStringLiteral("color: %1").arg(Palette::secondary().name(QColor::HexArgb)));
        label->setGeometry(int(title.frame.x), int(title.frame.y), int(title.frame.width), int(title.frame.height));
        label->show();
        docChildren_.push_back(label);
    }
    if (layout.loadingRowY) {
        auto* loading = new QLabel(tr("Loading community shaders…"), doc_);
        loading->setFont(Palette::systemFont(11));
        loading->setGeometry(30, int(*layout.loadingRowY), int(width - 40), 15);
        loading->show();
        docChildren_.push_back(loading);
    }
    for (const auto& placed : layout.cards) {
        const auto& item = (placed.customSection ? sections.custom : sections.vantrel)[placed.index];
        auto* card = new LumethBrowserCard(item, catalog_.isFavorite(item.entryID), doc_);
        card->setGeometry(int(placed.frame.x), int(placed.frame.y), int(placed.frame.width), int(placed.frame.height));
        card->onClicked = [this](LumethBrowserCard& clicked) {
            if (onSelectEntry && clicked.item().localEntry) onSelectEntry(*clicked.item().localEntry);
        };
        card->onToggleFavorite = [this](LumethBrowserCard& clicked) {
            catalog_.toggleFavorite(clicked.item().entryID);
            setNeedsRebuild();
        };
        card->show();
        cards_.push_back(card);
        docChildren_.push_back(card);
    }
    doc_->resize(int(width), int(layout.contentHeight));
    const auto text = model_.emptyText(sections);
    empty_->setText(text ? tr(text->c_str()) : QString());
    empty_->setVisible(text.has_value());
    empty_->setGeometry(12, 0, std::max(0, well_->viewport()->width() - 24), well_->viewport()->height());
}

void LumethBrowserView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setNeedsRebuild();
}

}  // namespace vantrel
