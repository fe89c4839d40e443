#pragma once

namespace vantrel {

// A preview renderer with a playhead of its own besides the kit's edit fraction (the shader mini
// viewer's renderer): its previews read the playhead, so a caller that wants a picture of another
// moment moves both and puts both back. Main thread.
class LumethPreviewPlayhead {
public:
    virtual ~LumethPreviewPlayhead() = default;
    // The playhead within the clip, 0 to 1.
    virtual double playheadFraction() const = 0;
    virtual void setPlayheadFraction(double fraction) = 0;
};

}  // namespace vantrel
