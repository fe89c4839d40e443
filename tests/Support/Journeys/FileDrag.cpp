#include "tests/Support/Journeys/FileDrag.hpp"

#include "Platform/UI/UIProbe.hpp"
#include "tests/Support/Journeys/DrivenApp.hpp"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDrag>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <xcb/xproto.h>

#include <algorithm>
#include <optional>

namespace vantrel::testing {

namespace {

constexpr int kTravelSteps = 16;

// The answers (XdndStatus) another program's window gives the drag. The X drag-and-drop protocol
// lets the source have one position on its way to the target at a time: a move made while the
// target has not answered the last one is never told to it. A slow target therefore knows some
// earlier point of the way, not where the pointer rests, until the pointer moves again.
class TargetAnswers : public QAbstractNativeEventFilter {
public:
    explicit TargetAnswers(unsigned long statusAtom) : statusAtom_(statusAtom) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~TargetAnswers() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    TargetAnswers(const TargetAnswers&) = delete;
    TargetAnswers& operator=(const TargetAnswers&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->type == statusAtom_) {
            ++count;
            accepted = (client->data.data32[1] & 1U) != 0;
        }
        return false;  // the drag reads it too
    }

    int count = 0;
    bool accepted = false;

private:
    unsigned long statusAtom_;
};

// Moves the pointer from the source to the target while the drag's own event loop runs: one step
// each time this process has handled the last one. Over the target the pointer twitches a pixel
// at a time, as a resting hand does, until the target has said twice in a row, each time about
// where the pointer is, that it takes the drop; then the button goes up. A target in this process
// answers without X messages: its acceptance shows in the drag's action.
class PointerTravel : public QObject {
public:
    PointerTravel(XTestInput& input, QDrag& drag, ScreenPoint from, ScreenPoint to,
                  std::chrono::milliseconds acceptTimeout)
        : input_(input), answers_(input.atom("XdndStatus")), from_(from), to_(to), acceptDeadline_(acceptTimeout) {
        QObject::connect(&drag, &QDrag::actionChanged, this, [this](Qt::DropAction action) { action_ = action; });
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { step(); });
        timer_.start(10);
    }

private:
    using Clock = std::chrono::steady_clock;

    void step() {
        if (UIProbe::lastEcho() < token_)
            return;  // the last move is not handled yet
        if (step_ < kTravelSteps) {
            ++step_;
            moveTo({from_.x + (to_.x - from_.x) * step_ / kTravelSteps,
                    from_.y + (to_.y - from_.y) * step_ / kTravelSteps});
            if (step_ == kTravelSteps)
                arrived_ = Clock::now();
            return;
        }
        if (!released_) {
            if (takesTheDrop() || Clock::now() - arrived_ >= acceptDeadline_) {
                input_.release();
                released_ = Clock::now();
            }
            return;
        }
        // A drag that never saw the release (another program held the pointer when it began) or
        // whose target never says it has finished would keep its loop running for good.
        if (Clock::now() - *released_ > kFinishTimeout) {
            timer_.stop();
            QDrag::cancel();
        }
    }

    // Whether the target has said it takes the drop where the pointer rests. An answer that comes
    // after a twitch may still be about a point before it (the twitch was not told to the target);
    // once it has come nothing is on its way, so the next twitch is told and answered. Two answers
    // in a row that take the drop therefore mean the target takes it here.
    bool takesTheDrop() {
        if (answers_.count == 0)
            return action_ != Qt::IgnoreAction;  // a window of this process, or no answer yet
        if (twitches_ > 0 && answers_.count == askedAt_) {
            if (Clock::now() - askedTime_ >= kReaskAfter)
                twitch();  // not told (the target had said this point already): the other one
            return false;
        }
        if (twitches_ > 0 && !answers_.accepted && Clock::now() - askedTime_ < kAgainAfterNo)
            return false;  // a target that says no now may say yes soon: asked again in a moment
        if (twitches_ > 0)
            agreed_ = answers_.accepted ? agreed_ + 1 : 0;
        if (agreed_ >= 2)
            return true;
        twitch();
        return false;
    }

    void twitch() {
        ++twitches_;
        askedAt_ = answers_.count;
        askedTime_ = Clock::now();
        moveTo(twitches_ % 2 == 1 ? ScreenPoint{to_.x + 1, to_.y} : to_);
    }

    void moveTo(ScreenPoint point) {
        input_.moveTo(point);
        input_.sendEcho(UIProbe::echoWindow(), token_ = nextEchoToken());
    }

    static constexpr std::chrono::seconds kFinishTimeout{20};
    // A twitch with no answer by then was not told to the target: the pointer twitches again.
    static constexpr std::chrono::seconds kReaskAfter{1};
    static constexpr std::chrono::milliseconds kAgainAfterNo{100};

    XTestInput& input_;
    TargetAnswers answers_;
    ScreenPoint from_;
    ScreenPoint to_;
    std::chrono::milliseconds acceptDeadline_;
    QTimer timer_;
    int step_ = 0;
    std::uint32_t token_ = 0;
    Qt::DropAction action_ = Qt::IgnoreAction;
    Clock::time_point arrived_;
    int askedAt_ = 0;
    Clock::time_point askedTime_;
    int twitches_ = 0;
    int agreed_ = 0;
    std::optional<Clock::time_point> released_;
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
