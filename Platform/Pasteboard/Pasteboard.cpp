/*
 * Publishes typed bytes on the Qt clipboard and reads them back. Clipboard access goes through
 * clipboard(), which throws unless a GUI application exists and the call is on its thread. Writes
 * of data end in offer(), which wraps them in a CountingOffer; reads that fetch bytes first set a
 * thread-local flag through OwnRead, so the offer can leave them out of its count.
 */
#include "Platform/Pasteboard/Pasteboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

#include <memory>

namespace vantrel {

namespace {

// The cast gives null both when no application object exists and when it is not a GUI one, so one
// check covers both cases.
QClipboard& clipboard() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr) {
        throw PasteboardError(PasteboardError::Kind::unavailable, "no Qt GUI application in this process");
    }
    if (QThread::currentThread() != application->thread()) {
        throw PasteboardError(PasteboardError::Kind::unavailable, "the pasteboard was used off the main thread");
    }
    return *QGuiApplication::clipboard();
}

QString qtType(const std::string& type) {
    return QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size()));
}

QByteArray qtBytes(std::span<const std::uint8_t> data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

std::vector<std::uint8_t> bytes(const QByteArray& data) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(data.constData());
    return std::vector<std::uint8_t>(begin, begin + data.size());
}

// True while this layer reads the clipboard itself, so its own reads are not counted as others'.
thread_local bool readingOurselves = false;

// Restores the earlier value rather than plain false, so a guard nested inside another does not
// end the outer one early.
class OwnRead {
public:
    OwnRead() : previous_(readingOurselves) { readingOurselves = true; }
    ~OwnRead() { readingOurselves = previous_; }
    OwnRead(const OwnRead&) = delete;
    OwnRead& operator=(const OwnRead&) = delete;

private:
    bool previous_;
};

// An offer of this layer: the toolkit fetches data through retrieveData when another program (on
// X11, through a selection request) or the application reads the clipboard.
class CountingOffer : public QMimeData {
public:
    std::uint64_t reads() const { return reads_; }

protected:
    // Const because the toolkit calls it on a const object, hence the mutable counter. It counts
    // fetches, not pastes: a reader that takes two offered formats adds at least 2, while asking
    // for a format not offered adds nothing.
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (!readingOurselves && hasFormat(mimeType)) {
            ++reads_;
        }
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    mutable std::uint64_t reads_ = 0;
};

void offer(QClipboard& board, const PasteboardContents& contents) {
    auto data = std::make_unique<CountingOffer>();
    for (const auto& item : contents) {
        data->setData(qtType(item.type), qtBytes(item.data));
    }
    // The clipboard takes ownership of the object, so it must be released here and not deleted.
    // Each offer is a new object, so its count starts at 0.
    board.setMimeData(data.release());
}

}  // namespace

Pasteboard& Pasteboard::general() {
    static Pasteboard pasteboard;
    return pasteboard;
}

void Pasteboard::clearContents() {
    clipboard().clear();
}

// contents() copies the bytes out before the old offer is replaced. The type given moves to the
// end: with A and B present, setting A offers B, then A. Types put there by another program are
// carried over too.
void Pasteboard::setData(std::span<const std::uint8_t> data, const std::string& type) {
    // The clipboard takes a whole offer at a time, so the offer is rebuilt with the new type added.
    PasteboardContents current = contents();
    std::erase_if(current, [&](const PasteboardItem& item) { return item.type == type; });
    current.push_back({type, std::vector<std::uint8_t>(data.begin(), data.end())});
    offer(clipboard(), current);
}

std::optional<std::vector<std::uint8_t>> Pasteboard::data(const std::string& type) const {
    const OwnRead own;
    const QMimeData* current = clipboard().mimeData();
    const QString format = qtType(type);
    if (current == nullptr || !current->hasFormat(format)) {
        return std::nullopt;
    }
    // A type present with no bytes gives an empty vector, which differs from the nullopt of an
    // absent type.
    return bytes(current->data(format));
}

PasteboardContents Pasteboard::contents() const {
    const OwnRead own;
    PasteboardContents result;
    if (const QMimeData* current = clipboard().mimeData()) {
        for (const QString& format : current->formats()) {
            result.push_back({format.toStdString(), bytes(current->data(format))});
        }
    }
    return result;
}

void Pasteboard::setContents(const PasteboardContents& contents) {
    QClipboard& board = clipboard();
    if (contents.empty()) {
        board.clear();
        return;
    }
    offer(board, contents);
}

// The cast also gives null for an empty clipboard, so that reads as 0. Since setData makes a new
// offer, a count from before it must be read before calling it.
std::uint64_t Pasteboard::readsOfCurrentOffer() const {
    // While another program owns the clipboard, the toolkit hands out its own proxy instead.
    const auto* current = dynamic_cast<const CountingOffer*>(clipboard().mimeData());
    return current != nullptr ? current->reads() : 0;
}

// Needs no OwnRead: it lists format names and fetches no data, so the count stays as it is.
std::vector<std::string> Pasteboard::types() const {
    std::vector<std::string> result;
    if (const QMimeData* current = clipboard().mimeData()) {
        for (const QString& format : current->formats()) {
            result.push_back(format.toStdString());
        }
    }
    return result;
}

}  // namespace vantrel
