/*
 * Builds a side panel with the plug-in's custom view, or a placeholder, above a list of parameter
 * names and values. The constructor creates the rows once from the session's definitions and
 * remembers each value label with its parameter ID. refreshValues then rewrites those labels
 * through valueText, which reads each value at the session's current time and has describe turn it
 * into text.
 */
#include "Hosts/ViewerHost/ViewerInspector.hpp"

#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

#include "Hosts/ViewerHost/ViewerSession.hpp"
#include "Platform/UI/Palette.hpp"

namespace vantrel {

namespace {

// Six significant digits, with an exponent for large values: 0.1234567 reads 0.123457 and 1234567
// reads 1.23457e+06.
QString numberText(double value) { return QString::number(value, 'g', 6); }

// The type held in the value picks the format; the definition matters only for menus.
QString describe(const FxParameterDefinition& definition, const FxParameterValue& value) {
    if (const auto* number = std::get_if<double>(&value)) return numberText(*number);
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        // Menu values are indexes from 0. One outside the entries, such as 5 in a menu of three,
        // is shown as its number.
        if (definition.kind == FxParameterKind::popupMenu && *integer >= 0 &&
            *integer < static_cast<std::int64_t>(definition.menuEntries.size())) {
            return QString::fromStdString(definition.menuEntries[static_cast<std::size_t>(*integer)]);
        }
        return QString::number(*integer);
    }
    if (const auto* flag = std::get_if<bool>(&value)) return *flag ? QObject::tr("On") : QObject::tr("Off");
    if (const auto* color = std::get_if<FxColor>(&value)) {
        return QString("%1, %2, %3, %4")
            .arg(numberText(color->red), numberText(color->green), numberText(color->blue), numberText(color->alpha));
    }
    if (const auto* point = std::get_if<FxPoint>(&value)) {
        return QString("%1, %2").arg(numberText(point->x), numberText(point->y));
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        // Custom parameters hold whole documents; the inspector shows their start and size.
        const QString whole = QString::fromStdString(*text);
        if (whole.isEmpty()) return QObject::tr("(empty)");
        // Up to 40 characters are shown whole. A text of 100 is cut to its first 32, followed by
        // its full length; simplified() turns line breaks into spaces so the row stays on one
        // line.
        if (whole.size() <= 40) return whole;
        return QObject::tr("%1… (%2 characters)").arg(whole.left(32).simplified()).arg(whole.size());
    }
    return QObject::tr("—");
}

}  // namespace

// The session is held by reference and must outlive the panel. The rows are fixed here, so
// parameters defined later get none.
ViewerInspector::ViewerInspector(ViewerSession& session, QWidget* parent) : QWidget(parent), session_(session) {
    setObjectName("ViewerInspector");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    auto* title = new QLabel(QString::fromStdString(session_.displayName()), this);
    title->setFont(Palette::systemFont(Palette::kSystemFontSize, QFont::DemiBold));
    layout->addWidget(title);

    if (FxViewHandle handle = session_.createCustomView(kViewerInspectorParameterID)) {
        // The cast checks nothing: the handle must have been made from a QWidget pointer.
        customView_ = static_cast<QWidget*>(handle);
        // From here Qt's parent rule applies, and the view is deleted with the inspector.
        customView_->setParent(this);
        hasPluginView_ = true;
        const auto size = session_.customViewSize(kViewerInspectorParameterID);
        // The size registered for the view is used when both sides are positive, rounded to whole
        // pixels, so 320.5 becomes 321. Otherwise the widget's own hint decides.
        const QSize placed = size && size->width > 0 && size->height > 0
                                 ? QSize(static_cast<int>(std::lround(size->width)), static_cast<int>(std::lround(size->height)))
                                 : customView_->sizeHint();
        customView_->setFixedSize(placed);
    } else {
        auto* placeholder = new QLabel(
            tr("Inspector view (parameter %1)\n\n%2 shows no view here yet: its custom inspector arrives with the "
               "plug-in's view module.")
                .arg(kViewerInspectorParameterID)
                .arg(QString::fromStdString(session_.displayName())),
            this);
        placeholder->setObjectName("InspectorPlaceholder");
        placeholder->setWordWrap(true);
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setFrameShape(QFrame::StyledPanel);
        placeholder->setStyleSheet("QLabel#InspectorPlaceholder { border: 1px dashed #5a5a5a; border-radius: 6px; "
                                   "color: #9a9a9a; padding: 12px; }");
        placeholder->setFixedSize(kDefaultViewWidth, kPlaceholderHeight);
        // The placeholder takes the same member as a real view, so the layout and width code below
        // serves both; hasPluginView_ tells them apart.
        customView_ = placeholder;
    }
    layout->addWidget(customView_, 0, Qt::AlignLeft | Qt::AlignTop);

    auto* heading = new QLabel(tr("Parameters"), this);
    heading->setFont(Palette::systemFont(Palette::kCaptionFontSize, QFont::DemiBold));
    heading->setStyleSheet("color: #9a9a9a;");
    layout->addWidget(heading);
    values_ = new QFormLayout();
    values_->setLabelAlignment(Qt::AlignRight);
    values_->setHorizontalSpacing(10);
    for (const FxParameterDefinition& definition : session_.parameters().definitions()) {
        // The inspector view above stands for parameter 200; groups and hidden parameters show nothing.
        if (definition.parameterID == kViewerInspectorParameterID || definition.kind == FxParameterKind::group ||
            (definition.flags & FxParameterFlags::hidden)) {
            continue;
        }
        auto* value = new QLabel(this);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        const QString name = definition.name.empty() ? tr("Parameter %1").arg(definition.parameterID)
                                                     : QString::fromStdString(definition.name);
        values_->addRow(name, value);
        // Keeps the ID beside the label, because skipped parameters mean that row numbers do not
        // match definition numbers.
        valueLabels_.emplace_back(definition.parameterID, value);
    }
    layout->addLayout(values_);
    layout->addStretch(1);
    // The 20 is the left and right margins of 10 set above. A view 400 wide, when that exceeds the
    // default width, makes a panel of 420.
    setFixedWidth(std::max(kDefaultViewWidth, customView_->width()) + 20);
    // Fills the labels for the first time, which were created without text.
    refreshValues();
}

// Empty when the session has no definition or no value for the ID, so a row in that state goes
// blank.
QString ViewerInspector::valueText(unsigned parameterID) const {
    const auto definition = session_.parameters().definition(parameterID);
    const auto value = session_.parameters().valueAt(parameterID, session_.time());
    if (!definition || !value) return {};
    return describe(*definition, *value);
}

// The labels do not follow the session by themselves, so this must be called again after the time
// or a parameter changes.
void ViewerInspector::refreshValues() {
    for (auto& [parameterID, label] : valueLabels_) label->setText(valueText(parameterID));
}

}  // namespace vantrel
