// The stored form of layers. A blob is the magic "QVBP", a 16-bit version, 16 reserved bits, the
// 32-bit layer count, then per layer its 32-bit byte length and its record. Numbers are little
// endian; texts are a 32-bit byte length and UTF-8 bytes. A record lists the fields in a fixed
// order; the version changes whenever that order does.
#include <bit>
#include <cstring>

#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {
namespace {

// Turns layers into bytes and back, and lets the byte form decide equality. blobFromPaths writes
// the header, then has QVBezierPathCoder fill a separate Writer per layer, since a record's length
// must precede it. pathsFromBlob uses one Reader over the blob and a fresh Reader over each
// record, so a bad length inside a record cannot run into the next layer. A Reader remembers its
// first failure, so field code runs on with zeros until a later check. Records carry no field
// tags, so write and read must list the same fields in the same order.
constexpr std::uint8_t kMagic[4] = {'Q', 'V', 'B', 'P'};
constexpr std::uint16_t kVersion = 1;

class Writer {
public:
    std::vector<std::uint8_t> bytes;

    void u8(std::uint8_t value) { bytes.push_back(value); }
    void u16(std::uint16_t value) { little(value, 2); }
    void u32(std::uint32_t value) { little(value, 4); }
    void i32(std::int32_t value) { little(static_cast<std::uint32_t>(value), 4); }
    // Stores the exact bit pattern, so 0.0 and -0.0 give different bytes.
    void f32(float value) { little(std::bit_cast<std::uint32_t>(value), 4); }
    void flag(bool value) { u8(value ? 1 : 0); }
    void text(const std::string& value) {
        u32(static_cast<std::uint32_t>(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
    }
    void float2(QVFloat2 value) {
        f32(value.x);
        f32(value.y);
    }

private:
    void little(std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }
};

// Reads within its bytes only; the first read that would pass the end marks the reader failed and
// every later read yields zero.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }
    bool atEnd() const { return position_ == bytes_.size(); }
    std::size_t remaining() const { return bytes_.size() - position_; }
    void fail() { ok_ = false; }

    std::uint8_t u8() { return static_cast<std::uint8_t>(little(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(little(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(little(4)); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }
    bool flag() {
        const std::uint8_t value = u8();
        if (value > 1) {
            fail();
        }
        return value == 1;
    }
    std::string text() {
        const std::uint32_t length = u32();
        if (!take(length)) {
            return {};
        }
        // take has already moved position_ past the text, so its first byte lies at position_ -
        // length.
        return std::string(reinterpret_cast<const char*>(bytes_.data() + position_ - length), length);
    }
    QVFloat2 float2() {
        const float x = f32();
        return {x, f32()};
    }
    // A count of items of `itemSize` bytes each, refused when the bytes left cannot hold them, so a
    // corrupt count never makes us allocate.
    std::uint32_t count(std::size_t itemSize) {
        const std::uint32_t n = u32();
        // The product is taken in 64 bits so that a huge count cannot wrap and look small.
        // Example: 3 points of 28 bytes need 84, so with 83 left the reader fails and the caller's
        // loop runs zero times.
        if (ok_ && static_cast<std::uint64_t>(n) * itemSize > remaining()) {
            fail();
            return 0;
        }
        return n;
    }
    std::span<const std::uint8_t> bytes(std::size_t length) {
        if (!take(length)) {
            return {};
        }
        return bytes_.subspan(position_ - length, length);
    }

private:
    // The one place where position_ advances, and never past the end, so remaining() cannot wrap.
    // Comparing with remaining() also avoids a sum that could overflow. A refused request leaves
    // position_ unchanged.
    bool take(std::size_t length) {
        if (!ok_ || length > remaining()) {
            ok_ = false;
            return false;
        }
        position_ += length;
        return true;
    }
    std::uint64_t little(int width) {
        if (!take(static_cast<std::size_t>(width))) {
            return 0;
        }
        // Rebuilds the number from the bytes just taken, lowest first: 2 and 1 give 2 + 1 * 256 =
        // 258.
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            value |= static_cast<std::uint64_t>(bytes_[position_ - static_cast<std::size_t>(width) + i]) << (8 * i);
        }
        return value;
    }

    // Borrowed memory: the caller's buffer must outlive the reader and the views that bytes()
    // returns.
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

// Stored size of one point: six 4-byte floats and a 4-byte type. It bounds the point lists through
// count, so it must follow any change to writePoint and readPoint.
constexpr std::size_t kPointSize = 28;

void writePoint(Writer& out, const QVBezierPoint& point) {
    out.float2(point.position);
    out.float2(point.inHandle);
    out.float2(point.outHandle);
    out.i32(point.type);
}

QVBezierPoint readPoint(Reader& in) {
    QVBezierPoint point;
    point.position = in.float2();
    point.inHandle = in.float2();
    point.outHandle = in.float2();
    point.type = in.i32();
    return point;
}

// The leading flag tells a null snapshot from an empty one: null takes 1 byte, a snapshot with
// empty lists 1 + 4 + 4 + 4 + 1 = 14. Layers that share a snapshot each write it in full, so
// sharing is not kept in the bytes.
void writeSnapshot(Writer& out, const QVMorphSnapshotRef& snapshot) {
    out.flag(snapshot != nullptr);
    if (!snapshot) {
        return;
    }
    out.u32(static_cast<std::uint32_t>(snapshot->points.size()));
    for (const QVBezierPoint& point : snapshot->points) {
        writePoint(out, point);
    }
    out.u32(static_cast<std::uint32_t>(snapshot->contourStarts.size()));
    for (std::uint32_t start : snapshot->contourStarts) {
        out.u32(start);
    }
    out.u32(static_cast<std::uint32_t>(snapshot->cornerRadii.size()));
    for (float radius : snapshot->cornerRadii) {
        out.f32(radius);
    }
    out.flag(snapshot->closed);
}

// Null comes back both for a stored null and for a flag that cannot be read; the caller tells them
// apart with ok().
QVMorphSnapshotRef readSnapshot(Reader& in) {
    if (!in.flag()) {
        return nullptr;
    }
    auto snapshot = std::make_shared<QVMorphSnapshot>();
    const std::uint32_t points = in.count(kPointSize);
    for (std::uint32_t i = 0; i < points && in.ok(); ++i) {
        snapshot->points.push_back(readPoint(in));
    }
    const std::uint32_t starts = in.count(4);
    for (std::uint32_t i = 0; i < starts && in.ok(); ++i) {
        snapshot->contourStarts.push_back(in.u32());
    }
    const std::uint32_t radii = in.count(4);
    for (std::uint32_t i = 0; i < radii && in.ok(); ++i) {
        snapshot->cornerRadii.push_back(in.f32());
    }
    snapshot->closed = in.flag();
    return snapshot;
}

}  // namespace

// Sits outside the unnamed namespace because QVBezierPath names vantrel::QVBezierPathCoder as its
// friend; inside, it would be a different class without access to the private geometry.
class QVBezierPathCoder {
public:
    // The order inside each braced list is part of the format. Swapping two names of the same type
    // still compiles but changes the bytes, so read has to change with it.
    static void write(Writer& out, const QVBezierPath& p) {
        out.text(p.layerID);
        out.text(p.name);
        out.flag(p.isGroup);
        out.text(p.groupID);
        out.text(p.parentGroupID);
        out.flag(p.isImage);
        out.text(p.imagePath);
        out.flag(p.hidden);
        out.flag(p.locked);
        out.text(p.animationJSON);

        out.flag(p.transformEnabled);
        for (float value : {p.translateX, p.translateY, p.scaleX, p.scaleY, p.rotationZ, p.anchorX, p.anchorY}) {
            out.f32(value);
        }

        out.f32(p.opacity);
        out.flag(p.strokeEnabled);
        for (float value : {p.strokeWidth, p.endWidth, p.strokeR, p.strokeG, p.strokeB}) {
            out.f32(value);
        }
        for (std::uint8_t value : {p.strokeColorMode, p.lineCap, p.lineJoin, p.strokeStyle}) {
            out.u8(value);
        }
        for (float value : {p.dashLength, p.dashGap, p.dotGap, p.marchingAntsSpeed}) {
            out.f32(value);
        }
        out.u8(p.startMarker);
        out.u8(p.endMarker);
        for (float value : {p.startMarkerSize, p.endMarkerSize, p.drawOnStart, p.drawOnEnd, p.drawOnOrigin}) {
            out.f32(value);
        }
        out.flag(p.fillEnabled);
        for (float value : {p.fillR, p.fillG, p.fillB}) {
            out.f32(value);
        }
        out.u8(p.fillColorMode);
        out.f32(p.fillTint);
        out.u8(p.sketchFillStyle);
        for (float value : {p.sketchFillGap, p.sketchFillWeight, p.sketchFillAngle}) {
            out.f32(value);
        }
        out.flag(p.sketchEnabled);
        out.f32(p.sketchRoughness);
        out.f32(p.sketchBowing);
        out.u8(p.sketchStrokes);
        out.u32(p.sketchSeed);

        // One byte holds both presence and kind: 0 for no shape, 1 for a rectangle, 2 for an
        // ellipse. The 16 bytes of the box follow only when there is a shape.
        out.u8(p.shape ? static_cast<std::uint8_t>(p.shape->kind) : 0);
        if (p.shape) {
            out.float2(p.shape->min);
            out.float2(p.shape->max);
        }
        writeSnapshot(out, p.geometrySnapshot);
        out.u32(static_cast<std::uint32_t>(p.morphTargets.size()));
        for (const QVMorphSnapshotRef& target : p.morphTargets) {
            writeSnapshot(out, target);
        }

        out.flag(p.closed_);
        out.u32(static_cast<std::uint32_t>(p.points_.size()));
        for (const QVBezierPoint& point : p.points_) {
            writePoint(out, point);
        }
        out.u32(static_cast<std::uint32_t>(p.contourStarts_.size()));
        for (std::uint32_t start : p.contourStarts_) {
            out.u32(start);
        }
        out.u32(static_cast<std::uint32_t>(p.cornerRadii_.size()));
        for (float radius : p.cornerRadii_) {
            out.f32(radius);
        }
    }

    // Does not test each read: after a failure texts come back empty and counts zero, so the loops
    // end at once and the ok() check near the end rejects the layer. Leftover bytes are for the
    // caller to detect.
    static std::optional<QVBezierPath> read(Reader& in) {
        QVBezierPath p;
        p.layerID = in.text();
        p.name = in.text();
        p.isGroup = in.flag();
        p.groupID = in.text();
        p.parentGroupID = in.text();
        p.isImage = in.flag();
        p.imagePath = in.text();
        p.hidden = in.flag();
        p.locked = in.flag();
        p.animationJSON = in.text();

        p.transformEnabled = in.flag();
        for (float* value : {&p.translateX, &p.translateY, &p.scaleX, &p.scaleY, &p.rotationZ, &p.anchorX, &p.anchorY}) {
            *value = in.f32();
        }

        p.opacity = in.f32();
        p.strokeEnabled = in.flag();
        for (float* value : {&p.strokeWidth, &p.endWidth, &p.strokeR, &p.strokeG, &p.strokeB}) {
            *value = in.f32();
        }
        for (std::uint8_t* value : {&p.strokeColorMode, &p.lineCap, &p.lineJoin, &p.strokeStyle}) {
            *value = in.u8();
        }
        for (float* value : {&p.dashLength, &p.dashGap, &p.dotGap, &p.marchingAntsSpeed}) {
            *value = in.f32();
        }
        p.startMarker = in.u8();
        p.endMarker = in.u8();
        for (float* value : {&p.startMarkerSize, &p.endMarkerSize, &p.drawOnStart, &p.drawOnEnd, &p.drawOnOrigin}) {
            *value = in.f32();
        }
        p.fillEnabled = in.flag();
        for (float* value : {&p.fillR, &p.fillG, &p.fillB}) {
            *value = in.f32();
        }
        p.fillColorMode = in.u8();
        p.fillTint = in.f32();
        p.sketchFillStyle = in.u8();
        for (float* value : {&p.sketchFillGap, &p.sketchFillWeight, &p.sketchFillAngle}) {
            *value = in.f32();
        }
        p.sketchEnabled = in.flag();
        p.sketchRoughness = in.f32();
        p.sketchBowing = in.f32();
        p.sketchStrokes = in.u8();
        p.sketchSeed = in.u32();

        const std::uint8_t shapeKind = in.u8();
        // Only known kinds are cast to the enum. Another nonzero byte fails the record, as nothing
        // tells how many bytes would belong to it.
        if (shapeKind == static_cast<std::uint8_t>(QVShape::Kind::rect) ||
            shapeKind == static_cast<std::uint8_t>(QVShape::Kind::ellipse)) {
            QVShape shape;
            shape.kind = static_cast<QVShape::Kind>(shapeKind);
            shape.min = in.float2();
            shape.max = in.float2();
            p.shape = shape;
        } else if (shapeKind != 0) {
            in.fail();
        }
        p.geometrySnapshot = readSnapshot(in);
        // A null target takes just its flag byte, so 1 is the largest item size that refuses no
        // valid list.
        const std::uint32_t targets = in.count(1);
        for (std::uint32_t i = 0; i < targets && in.ok(); ++i) {
            p.morphTargets.push_back(readSnapshot(in));
        }

        p.closed_ = in.flag();
        const std::uint32_t points = in.count(kPointSize);
        p.points_.reserve(points);
        for (std::uint32_t i = 0; i < points && in.ok(); ++i) {
            p.points_.push_back(readPoint(in));
        }
        const std::uint32_t starts = in.count(4);
        // Kept apart from the layer because setContourStarts filters its input, and the unfiltered
        // count is needed for the comparison below.
        std::vector<std::uint32_t> contourStarts;
        for (std::uint32_t i = 0; i < starts && in.ok(); ++i) {
            contourStarts.push_back(in.u32());
        }
        const std::uint32_t radii = in.count(4);
        for (std::uint32_t i = 0; i < radii && in.ok(); ++i) {
            p.cornerRadii_.push_back(in.f32());
        }
        if (!in.ok()) {
            return std::nullopt;
        }
        // Contour starts and radii must fit the points; a record that breaks that is corrupt.
        p.setContourStarts(contourStarts);
        // A shorter list means that an entry was dropped. With 5 points, starts 2 and 2 are not
        // strictly increasing, so one of the two is kept and the record is refused. The points
        // must be in place before the starts are set, because the starts are checked against them.
        if (p.contourStarts_.size() != contourStarts.size() ||
            (!p.cornerRadii_.empty() && p.cornerRadii_.size() != p.points_.size())) {
            return std::nullopt;
        }
        return p;
    }
};

std::vector<std::uint8_t> QVBezierPath::blobFromPaths(std::span<const QVBezierPath> paths) {
    Writer out;
    out.bytes.assign(std::begin(kMagic), std::end(kMagic));
    out.u16(kVersion);
    out.u16(0);
    out.u32(static_cast<std::uint32_t>(paths.size()));
    for (const QVBezierPath& path : paths) {
        Writer record;
        QVBezierPathCoder::write(record, path);
        out.u32(static_cast<std::uint32_t>(record.bytes.size()));
        out.bytes.insert(out.bytes.end(), record.bytes.begin(), record.bytes.end());
    }
    // out.bytes is a member of a local, not a local itself, so a plain return would copy it.
    return std::move(out.bytes);
}

std::optional<std::vector<QVBezierPath>> QVBezierPath::pathsFromBlob(std::span<const std::uint8_t> blob) {
    Reader in(blob);
    const auto magic = in.bytes(4);
    // A blob under 4 bytes leaves magic empty, so ok() has to be tested before memcmp reads from
    // it.
    if (!in.ok() || std::memcmp(magic.data(), kMagic, 4) != 0) {
        return std::nullopt;
    }
    // A blob that ends here reads as 0, which is not kVersion, so it is refused too.
    if (in.u16() != kVersion) {
        return std::nullopt;
    }
    in.u16();
    // Each layer needs at least its 4-byte length, which limits the count to a quarter of the
    // bytes left. A count of 0 is valid and gives an empty list, not a failure.
    const std::uint32_t layers = in.count(4);
    if (!in.ok()) {
        return std::nullopt;
    }
    std::vector<QVBezierPath> paths;
    paths.reserve(layers);
    for (std::uint32_t i = 0; i < layers; ++i) {
        const std::uint32_t length = in.u32();
        const auto recordBytes = in.bytes(length);
        if (!in.ok()) {
            return std::nullopt;
        }
        Reader record(recordBytes);
        auto path = QVBezierPathCoder::read(record);
        // Unread bytes at the end of a record are refused just like missing ones, so the length
        // and the fields must agree exactly.
        if (!path || !record.atEnd()) {
            return std::nullopt;
        }
        paths.push_back(std::move(*path));
    }
    if (!in.atEnd()) {
        return std::nullopt;
    }
    return paths;
}

// One layer is stored as a full blob with a count of 1; the span views this layer without copying
// it.
std::vector<std::uint8_t> QVBezierPath::dataRepresentation() const { return blobFromPaths(std::span(this, 1)); }

std::optional<QVBezierPath> QVBezierPath::pathWithData(std::span<const std::uint8_t> data) {
    auto paths = pathsFromBlob(data);
    if (!paths || paths->size() != 1) {
        return std::nullopt;
    }
    return std::move(paths->front());
}

// Each field that the coder writes takes part, layerID included, so two layers that look the same
// but have different IDs are unequal. Floats compare by their bits, unlike the float operator.
// Both layers are encoded in full on each call, which costs time for long paths.
bool operator==(const QVBezierPath& a, const QVBezierPath& b) { return a.dataRepresentation() == b.dataRepresentation(); }

}  // namespace vantrel
