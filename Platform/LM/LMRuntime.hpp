#pragma once

#include <cstdint>

namespace vantrel::LMRuntime {

// The runtime's buffer cache: the generation contexts (key-value cache and compute buffers) that
// finished generations hand back to their model container for reuse, so the next request on the
// same model skips allocating them. Their estimated sizes add up to at most the limit; a context
// that would exceed it is freed instead of kept. Buffers of running generations never count and
// are never taken away. Process-wide; any thread.

// The limit in bytes. It starts at the machine's physical memory size.
std::int64_t bufferCacheLimitBytes();
// Sets the limit and trims the cache down to it at once. Returns the previous limit.
std::int64_t setBufferCacheLimitBytes(std::int64_t limitBytes);
// Frees every cached context now.
void clearBufferCache();
// The estimated bytes held by the cache now.
std::int64_t bufferCacheBytes();

}  // namespace vantrel::LMRuntime
