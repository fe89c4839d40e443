/*
 * Holds the state of one template's publish form and turns it into a submission. The constructor
 * lists the template's files, and applying a preview GIF stores its path with the result of its
 * checks. Publishing needs both: it refuses until a GIF has passed and the name is not blank, then
 * builds the payload from the current fields and hands it to the submission with the file list.
 * Copying the sample audio is independent of this state.
 */
#include "Vantrel_Quen_FCP/Templates/Community/TemplatePublishForm.hpp"

#include "Platform/Foundation/UUID.hpp"
#include "Platform/Media/ImageDecoder.hpp"
#include "Platform/Text/UnicodeCharacters.hpp"

#include <array>
#include <cmath>
#include <fstream>
#include <system_error>

namespace vantrel {

namespace {

namespace fs = std::filesystem;

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// A GIF's size is its logical screen, read from the header; other pictures are decoded. Nothing
// when the file is no picture.
std::optional<PixelSize> pixelSize(const fs::path& url) {
    std::ifstream file(url, std::ios::binary);
    std::array<unsigned char, 10> header{};
    // A file shorter than ten bytes fails this read and goes on to the decoder, as does one with
    // another signature.
    if (file.read(reinterpret_cast<char*>(header.data()), header.size())) {
        const std::string signature(header.begin(), header.begin() + 6);
        if (signature == "GIF87a" || signature == "GIF89a") {
            // Width and height are 16-bit values with the low byte first: bytes 0x80 0x02 give 128
            // + 2 * 256 = 640.
            return PixelSize{header[6] | (header[7] << 8), header[8] | (header[9] << 8)};
        }
    }
    try {
        const DecodedImage image = decodeImageFile(url);
        return PixelSize{image.width, image.height};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// `name` is copied from captionTemplate before that is moved from. Members are initialised in
// declaration order, so `name` must stay declared ahead of `template_`.
TemplatePublishForm::TemplatePublishForm(CaptionTemplate captionTemplate, std::vector<PublishedParameter> params,
                                         bool hasPerWordAnimation, std::optional<std::filesystem::path> motiURL,
                                         bool storedPerWordStartsAtZero)
    : name(captionTemplate.name),
      template_(std::move(captionTemplate)),
      params_(std::move(params)),
      hasPerWordAnimation_(hasPerWordAnimation),
      motiURL_(std::move(motiURL)),
      perWordStartsAtZero_(storedPerWordStartsAtZero) {
    if (motiURL_) {
        // The list is taken here and `publish` passes it on as it stands, without reading the
        // references again.
        files_ = listTemplateFiles(*motiURL_);
    }
}

bool TemplatePublishForm::canPublish() const {
    return !trimSpacesAndTabs(name).empty() && previewGifURL_ && !gifCheck_.tooLarge && !gifCheck_.wrongAspect;
}

std::vector<PublishedParameter> TemplatePublishForm::publishableParams() const {
    std::vector<PublishedParameter> publishable;
    for (const auto& param : params_) {
        if (isValueKind(param.kind)) {
            publishable.push_back(param);
        }
    }
    return publishable;
}

void TemplatePublishForm::applyPreviewGif(const std::filesystem::path& url) {
    // A GIF that fails is stored as well, and `canPublish` stays false until another one passes.
    // Path and result must change together, since `canPublish` reads them as a pair.
    gifCheck_ = validatePreviewGif(url);
    previewGifURL_ = url;
}

TemplatePublishForm::GifCheck TemplatePublishForm::validatePreviewGif(const std::filesystem::path& url) {
    GifCheck check;
    std::error_code error;
    const auto sizeBytes = fs::file_size(url, error);
    // A file of exactly the limit passes. A size that cannot be read does not count as too large.
    check.tooLarge = !error && sizeBytes > static_cast<std::uintmax_t>(kMaximumPreviewGifBytes);
    const auto size = pixelSize(url);
    // An unknown size counts as a wrong aspect, and the height test guards the division. The
    // target is about 1.778: 490x270 gives 1.815, off by 0.037, and passes; 500x270 gives 1.852,
    // off by 0.074, and fails.
    check.wrongAspect = !size || size->height <= 0 ||
                        std::abs(double(size->width) / double(size->height) - 16.0 / 9.0) > 0.05;
    return check;
}

CommunityPublisher::TemplatePayload TemplatePublishForm::payload() const {
    CommunityPublisher::TemplatePayload payload;
    // Each call makes a new id, so two payloads from the same form count as different templates.
    payload.id = newUUIDString();
    payload.name = trimSpacesAndTabs(name);
    payload.author = trimSpacesAndTabs(author);
    payload.perWord = hasPerWordAnimation_;
    payload.perWordStartsAtZero = perWordStartsAtZero_;
    // Only parameters of a value kind are sent, in their original order.
    for (const auto& param : publishableParams()) {
        payload.params.push_back({{"name", param.name}, {"kind", rawText(param.kind)}});
    }
    payload.version = 1;
    if (motiURL_) {
        payload.motiDirectoryURL = motiURL_->parent_path();
    }
    payload.previewGifURL = previewGifURL_;
    return payload;
}

bool TemplatePublishForm::publish(const TemplateSubmitter& submitter, std::function<void()> onDismiss,
                                  std::function<void()> onChange) {
    // This refusal sets no message, whereas the missing template file below is recorded as a
    // failure of the submission.
    if (!canPublish() || submission_.isPublishing()) {
        return false;
    }
    if (!motiURL_ || !files_) {
        submission_.fail("Could not locate template directory");
        return false;
    }
    return submission_.start(submitter, payload(), files_, std::move(onChange), std::move(onDismiss));
}

// Returns nothing on success, otherwise a message for the user.
std::optional<std::string> TemplatePublishForm::copySampleAudio(const std::filesystem::path& resource,
                                                                const std::filesystem::path& destination) {
    std::error_code error;
    if (!fs::is_regular_file(resource, error)) {
        return "The sample audio is missing from this installation.";
    }
    // symlink_status looks at the link itself, so a link whose target is gone still counts as an
    // existing file.
    if (fs::exists(fs::symlink_status(destination, error))) {
        return "Couldn't save the sample audio: \"" + destination.filename().string() +
               "\" already exists. Choose another name.";
    }
    // copy_file refuses an existing destination, so a file made meanwhile is never replaced.
    if (!fs::copy_file(resource, destination, error)) {
        return "Couldn't save the sample audio: " + error.message() + ".";
    }
    return std::nullopt;
}

}  // namespace vantrel
