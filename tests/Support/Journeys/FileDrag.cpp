#include "tests/Support/Journeys/FileDrag.hpp"

#include "Platform/UI/UIProbe.hpp"
#include "tests/Support/Journeys/DrivenApp.hpp"

#include <QCoreApplication>
#include <QDrag>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace vantrel::testing {

namespace {

constexpr int kTravelSteps = 16;

// Moves the pointer from the source to the target while the drag's own event loop runs: one step
// each time this process has handled the last one, then the release once the target accepts.
class PointerTravel : public QObject {
public:
    PointerTravel(XTestInput& input, QDrag& drag, ScreenPoint from, ScreenPoint to,
                  std::chrono::milliseconds acceptTimeout)
        : input_(input), from_(from), to_(to), acceptDeadline_(acceptTimeout) {
        QObject::connect(&drag, &QDrag::actionChanged, this, [this](Qt::DropAction action) { action_ = action; });
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { step(); });
        timer_.start(10);
    }

private:
    void step() {
        if (UIProbe::lastEcho() < token_)
            return;  // the last move is not handled yet
        if (step_ < kTravelSteps) {
            ++step_;
            input_.moveTo({from_.x + (to_.x - from_.x) * step_ / kTravelSteps,
                           from_.y + (to_.y - from_.y) * step_ / kTravelSteps});
            input_.sendEcho(UIProbe::echoWindow(), token_ = nextEchoToken());
            if (step_ == kTravelSteps)
                arrived_ = std::chrono::steady_clock::now();
            return;
        }
        if (!released_) {
            // Over the target: a hand lets go once the pointer shows the drop is taken.
            if (action_ == Qt::IgnoreAction && std::chrono::steady_clock::now() - arrived_ < acceptDeadline_)
                return;
            input_.release();
            released_ = std::chrono::steady_clock::now();
            return;
        }
        // A drag that never saw the release (another program held the pointer when it began) or
        // whose target never says it has finished would keep its loop running for good.
        if (std::chrono::steady_clock::now() - *released_ > kFinishTimeout) {
            timer_.stop();
            QDrag::cancel();
        }
    }

    static constexpr std::chrono::seconds kFinishTimeout{20};

    XTestInput& input_;
    ScreenPoint from_;
    ScreenPoint to_;
    std::chrono::milliseconds acceptDeadline_;
    QTimer timer_;
    int step_ = 0;
    std::uint32_t token_ = 0;
    Qt::DropAction action_ = Qt::IgnoreAction;
    std::chrono::steady_clock::time_point arrived_;
    std::optional<std::chrono::steady_clock::time_point> released_;
};

}  // namespace

Qt::DropAction dragDataTo(XTestInput& input, std::unique_ptr<QMimeData> data, ScreenPoint target,
                          std::chrono::milliseconds acceptTimeout) {
    const ScreenRect screen = input.screen();
    // The window outlives the drag: a target may ask for the dropped data after QDrag::exec has
    // returned (it returns on the release), and the drag, its data with it, lives as long as its
    // window does or until the target says it has finished.
    static QWidget* const sourceWindow = new QWidget;
    QWidget& source = *sourceWindow;
    source.setWindowTitle("Files");
    source.setGeometry(0, screen.height - kFileDragSourceSize, kFileDragSourceSize, kFileDragSourceSize);
    source.show();
    InProcessApp self(input);
    self.waitUntil("the file window to show",
                   [&] { return source.windowHandle() && source.windowHandle()->isExposed(); });
    const ScreenPoint start{kFileDragSourceSize / 2, screen.height - kFileDragSourceSize / 2};
    self.press(start);
    // A popup of another program holds the pointer until the press has closed it; a drag begun
    // before then could not take the pointer and would never see the release.
    self.becomes(
        [&] {
            const auto popups = input.openPopups();
            return std::none_of(popups.begin(), popups.end(), [](const ScreenWindow& popup) {
                return popup.processID != QCoreApplication::applicationPid();
            });
        },
        std::chrono::seconds(10));

    auto* drag = new QDrag(&source);
    drag->setMimeData(data.release());
    PointerTravel travel(input, *drag, start, target, acceptTimeout);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    self.settle();
    return action;
}

Qt::DropAction dragFilesTo(XTestInput& input, const std::vector<std::filesystem::path>& files, ScreenPoint target,
                           std::chrono::milliseconds acceptTimeout) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const auto& file : files)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    data->setUrls(urls);
    return dragDataTo(input, std::move(data), target, acceptTimeout);
}

Qt::DropAction dropFilesOn(DrivenApp& target, const std::vector<std::filesystem::path>& files, ScreenPoint point,
                           std::chrono::milliseconds acceptTimeout) {
    target.settle();
    return dragFilesTo(target.input(), files, point, acceptTimeout);
}

}  // namespace vantrel::testing
