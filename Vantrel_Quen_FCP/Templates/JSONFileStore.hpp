#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vantrel {

// The extension's small JSON files in Application Support "Vantrel/": one file per stored value,
// always holding the whole value.
//
// `save` writes a value as it stands. Stores that two extension processes may change at once use
// `load` at creation and `update` for every change: `update` re-reads the file under a lock shared
// with other processes and applies the change to what it finds, so one process never silently
// drops another's change.
//
// A store reads its file leniently: its decoder keeps every record it can read and says when it
// had to leave something out. A file with such damage is never lost: before the next write a copy
// of it is kept aside as "<file>.corrupt-<UTC time>", where the user's data can be recovered.
//
// Any thread; callers keep one writer per file within a process (the lock covers other processes).
namespace JSONFileStore {

// Writes the value compactly to the file, replacing it atomically, after creating missing folders.
// Reports nothing: a store that cannot be written keeps its previous file. A value holding a
// number that is not finite cannot be written as JSON, and the old file stays as it was.
void save(const nlohmann::json& value, const std::string& filename);

// Turns a file's JSON document into a store's value. It keeps what it can read and sets `damaged`
// when it dropped a record or the document had the wrong shape.
template <typename Value>
using Decoder = std::function<Value(const nlohmann::json& document, bool& damaged)>;
template <typename Value>
using Encoder = std::function<nlohmann::json(const Value& value)>;

// What a store finds in its file.
struct Contents {
    std::optional<nlohmann::json> document;  // nothing: no location, no file, unreadable or not JSON
    bool exists = false;                     // a file is there (a file that is not JSON is damaged)
};

// Reads the file of a store. Nothing is changed on disk.
Contents read(const std::string& filename);

// Copies a damaged file aside and says so in the log; the path of the copy, or nothing.
std::optional<std::string> keepAside(const std::string& filename);

// Runs `work` holding the cross-process lock of the file (when it can be taken).
void withLock(const std::string& filename, const std::function<void()>& work);

// The value a store starts with: the decoded file, else `empty` (no location, no file, not JSON).
template <typename Value>
Value load(const std::string& filename, Value empty, const Decoder<Value>& decode) {
    const Contents contents = read(filename);
    if (!contents.document) {
        return empty;
    }
    bool damaged = false;
    return decode(*contents.document, damaged);
}

// Applies `change` to the stored value and writes the result; returns the value the store now
// holds. The change is applied to the file's current contents, re-read under the lock, or to
// `inMemory` when no readable file is there; it returns false when it changed nothing, and then
// nothing is written. A damaged file is kept aside before a write. With no Application Support
// location the change is applied in memory only.
template <typename Value>
Value update(const std::string& filename, const Value& inMemory, const Decoder<Value>& decode,
             const Encoder<Value>& encode, const std::function<bool(Value&)>& change) {
    Value value = inMemory;
    withLock(filename, [&] {
        const Contents contents = read(filename);
        bool damaged = contents.exists && !contents.document;
        if (contents.document) {
            value = decode(*contents.document, damaged);
        }
        if (!change(value)) {
            return;
        }
        if (damaged) {
            keepAside(filename);
        }
        save(encode(value), filename);
    });
    return value;
}

}  // namespace JSONFileStore

}  // namespace vantrel
