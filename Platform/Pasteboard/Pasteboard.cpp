#include "Platform/Pasteboard/Pasteboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

#include <memory>

namespace vantrel {

namespace {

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

}  // namespace

Pasteboard& Pasteboard::general() {
    static Pasteboard pasteboard;
    return pasteboard;
}

void Pasteboard::clearContents() {
    clipboard().clear();
}

void Pasteboard::setData(std::span<const std::uint8_t> data, const std::string& type) {
    QClipboard& board = clipboard();
    // The clipboard takes a whole offer at a time, so the offer is rebuilt with the new type added.
    auto offer = std::make_unique<QMimeData>();
    if (const QMimeData* current = board.mimeData()) {
        for (const QString& format : current->formats()) {
            offer->setData(format, current->data(format));
        }
    }
    offer->setData(qtType(type),
                   QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())));
    board.setMimeData(offer.release());
}

std::optional<std::vector<std::uint8_t>> Pasteboard::data(const std::string& type) const {
    const QMimeData* current = clipboard().mimeData();
    const QString format = qtType(type);
    if (current == nullptr || !current->hasFormat(format)) {
        return std::nullopt;
    }
    const QByteArray bytes = current->data(format);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    return std::vector<std::uint8_t>(begin, begin + bytes.size());
}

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
