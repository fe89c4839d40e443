/*
 * Turns the providers' markdown topics into a short list of excerpts that answer a query.
 * relevantEntries drives it: it collects the topics through allEntries, cuts long ones with
 * retrievalChunks, scores the pieces against queryTerms and takes the best that fit.
 * retrievalChunks finds sections by markdownHeading and leaves their sizing to splitForRetrieval.
 * The provider list is the one piece of shared state and sits behind the mutex; the cutting steps
 * depend on their arguments alone.
 */
#include "VantrelAI/Knowledge/AIKnowledgeRegistry.hpp"

#include "Platform/Text/TextJoin.hpp"
#include "Platform/Text/UnicodeCharacters.hpp"
#include "Platform/Text/UnicodeText.hpp"

#include <algorithm>

namespace vantrel {

namespace {

// Lines split at line feeds (the text's line ends are line feeds only).
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The rest after the last line feed is a line too, even when empty, so joining the lines with
    // "\n" gives the text back.
    lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string> splitParagraphs(const std::string& text) {
    std::vector<std::string> paragraphs;
    std::size_t start = 0;
    // An odd line feed stays at the start of the next paragraph, and four in a row give an empty
    // paragraph between two others.
    for (auto found = text.find("\n\n"); found != std::string::npos; found = text.find("\n\n", start)) {
        paragraphs.push_back(text.substr(start, found - start));
        start = found + 2;
    }
    paragraphs.push_back(text.substr(start));
    return paragraphs;
}

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// Lower case, because queryTerms compares lowercased words. Words of one or two characters need no
// entry: queryTerms drops them by length.
const std::set<std::string>& stopWords() {
    static const std::set<std::string> words = {"the",  "and",  "are", "for",  "does", "what", "how",
                                                "why",  "this", "that", "with", "can",  "you",  "your",
                                                "its",  "has",  "have", "will", "when", "where"};
    return words;
}

// A term counts once for the header and once for the body, however often it occurs, and matches
// inside longer words ("mask" in "masking"). One term found in both gives 7, ahead of six terms
// found only in the body. The terms must already be lowercase. A cut piece carries its heading
// path in its summary, so words of its headings earn the header's points.
int score(const AIKnowledgeEntry& chunk, const std::vector<std::string>& terms) {
    const std::string header = lowercased(chunk.source + " " + chunk.topic.id + " " + chunk.topic.summary);
    const std::string body = lowercased(chunk.topic.content);
    int total = 0;
    for (const auto& term : terms) {
        total += header.find(term) != std::string::npos ? 6 : 0;
        total += body.find(term) != std::string::npos ? 1 : 0;
    }
    return total;
}

}  // namespace

AIKnowledgeRegistry& AIKnowledgeRegistry::shared() {
    // Never deleted, so code that runs during static destruction can still use the registry.
    static AIKnowledgeRegistry* registry = new AIKnowledgeRegistry();
    return *registry;
}

void AIKnowledgeRegistry::registerProvider(std::shared_ptr<const AIKnowledgeProvider> provider) {
    if (!provider) {
        return;
    }
    std::lock_guard lock(mutex_);
    // name() runs while the lock is held, so a provider must not call back into the registry from
    // it.
    const std::string name = provider->name();
    for (const auto& registered : providers_) {
        if (registered->name() == name) {
            return;  // the first registration under a name wins
        }
    }
    providers_.push_back(std::move(provider));
}

std::vector<AIKnowledgeEntry> AIKnowledgeRegistry::allEntries() const {
    std::vector<std::shared_ptr<const AIKnowledgeProvider>> providers;
    {
        std::lock_guard lock(mutex_);
        // Only the pointers are copied under the lock. The providers then read their documents
        // without it, so a slow one doesn't block registration, and the shared pointers keep them
        // alive meanwhile.
        providers = providers_;
    }
    std::vector<AIKnowledgeEntry> entries;
    for (const auto& provider : providers) {
        const std::string source = provider->name();
        for (auto& topic : provider->topics()) {
            entries.push_back({source, std::move(topic)});
        }
    }
    return entries;
}

std::optional<AIKnowledgeRegistry::Heading> AIKnowledgeRegistry::markdownHeading(const std::string& line) {
    std::size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#') {
        ++hashes;
    }
    // Seven hashes, "#tag" and a bare "##" are all refused. The length test has to come before the
    // look at the character after the hashes.
    if (hashes < 1 || hashes > 6 || hashes >= line.size() || line[hashes] != ' ') {
        return std::nullopt;
    }
    std::string title = trimSpacesAndTabs(std::string_view(line).substr(hashes + 1));
    if (title.empty()) {
        return std::nullopt;
    }
    return Heading{static_cast<int>(hashes), std::move(title)};
}

std::vector<std::string> AIKnowledgeRegistry::splitForRetrieval(const std::string& text, const std::string& breadcrumb) {
    const std::string prefix = breadcrumb.empty() ? std::string() : "Context: " + breadcrumb + "\n\n";
    const std::size_t prefixLength = graphemeCount(prefix);
    // Worked out in signed numbers, since a prefix longer than a chunk would wrap around in
    // unsigned ones. A 20-character breadcrumb makes a prefix of 9 + 20 + 2 = 31 and leaves 3969.
    // The floor of 500 keeps pieces useful under a very long breadcrumb, at the price of pieces
    // above kChunkCharacters once the prefix passes 3500.
    const std::size_t budget = std::max<long>(static_cast<long>(kChunkCharacters) - static_cast<long>(prefixLength), 500);

    std::vector<std::string> pieces;
    std::string current;
    std::size_t currentLength = 0;
    const auto flush = [&] {
        std::string trimmed = trimWhitespaceAndNewlines(current);
        if (!trimmed.empty()) {
            pieces.push_back(prefix + trimmed);
        }
        current.clear();
        currentLength = 0;
    };
    for (const auto& paragraph : splitParagraphs(text)) {
        const std::size_t length = graphemeCount(paragraph);
        if (length > budget) {
            // What was gathered so far goes out first, so the pieces keep the document's order.
            flush();
            std::string slice;
            std::size_t sliceLength = 0;
            // Cut between grapheme clusters, so no visible character is split. With a budget of
            // 3969, a paragraph of 9000 gives slices of 3969, 3969 and 1062; the last one is not
            // filled up with the paragraph that follows.
            for (const auto& character : graphemeClusters(paragraph)) {
                slice += character;
                if (++sliceLength == budget) {
                    pieces.push_back(prefix + slice);
                    slice.clear();
                    sliceLength = 0;
                }
            }
            if (!slice.empty()) {
                pieces.push_back(prefix + slice);
            }
            continue;
        }
        std::size_t separator = current.empty() ? 0 : 2;
        // The blank line between paragraphs counts as two characters: with a budget of 3969, 2000
        // gathered characters leave room for a paragraph of 1967 but not of 1968.
        if (currentLength + separator + length > budget) {
            flush();
            separator = 0;
        }
        if (separator > 0) {
            current += "\n\n";
        }
        current += paragraph;
        currentLength += separator + length;
    }
    flush();
    return pieces;
}

std::vector<AIKnowledgeEntry> AIKnowledgeRegistry::retrievalChunks(const AIKnowledgeEntry& entry) {
    // A topic that fits is returned as it is, with its own id and no "Context:" line.
    if (graphemeCount(entry.topic.content) <= kChunkCharacters) {
        return {entry};
    }
    struct Section {
        std::string breadcrumb;
        std::string text;
    };
    std::vector<Section> sections;
    std::vector<std::string> sectionLines;
    std::string breadcrumb;
    std::vector<std::string> headings;
    bool inCodeBlock = false;
    // Files the gathered lines under the breadcrumb of the moment, so it must run before a new
    // heading changes the path.
    const auto flushSection = [&] {
        std::string text = trimWhitespaceAndNewlines(joined(sectionLines, "\n"));
        if (!text.empty()) {
            sections.push_back({breadcrumb, std::move(text)});
        }
        sectionLines.clear();
    };
    // Documents saved with carriage return and line feed pairs have the same lines, headings and
    // paragraphs as those saved with line feeds.
    for (const auto& line : splitLines(lineFeedLineEnds(entry.topic.content))) {
        const std::string trimmed = trimSpacesAndTabs(line);
        // Inside a fenced block a line such as "# install" is code, not a heading, and must not
        // start a section.
        if (startsWith(trimmed, "```") || startsWith(trimmed, "~~~")) {
            inCodeBlock = !inCodeBlock;
        } else if (!inCodeBlock) {
            if (auto heading = markdownHeading(trimmed)) {
                flushSection();
                // Drops headings of the same or a deeper level and pads skipped levels with empty
                // titles. After "A", "B" a level 2 "C" gives "A > C"; after "A" alone a level 3
                // "D" gives "A", "", "D", shown as "A > D" because the padding is filtered out
                // below.
                headings.resize(static_cast<std::size_t>(heading->level - 1));
                headings.push_back(heading->title);
                std::vector<std::string> path;
                std::copy_if(headings.begin(), headings.end(), std::back_inserter(path),
                             [](const std::string& title) { return !title.empty(); });
                breadcrumb = joined(path, " > ");
            }
        }
        // The heading's own line opens its section, so even a heading with no text below it yields
        // a chunk.
        sectionLines.push_back(line);
    }
    flushSection();

    std::vector<AIKnowledgeEntry> chunks;
    // Runs on across sections, which keeps the ids ("topic#1", "topic#2") distinct even when
    // several pieces share one breadcrumb.
    int counter = 1;
    for (const auto& section : sections) {
        for (auto& piece : splitForRetrieval(section.text, section.breadcrumb)) {
            const std::string label = section.breadcrumb.empty() ? "part " + std::to_string(counter) : section.breadcrumb;
            chunks.push_back({entry.source,
                              {entry.topic.id + "#" + std::to_string(counter), entry.topic.summary + " \u2014 " + label,
                               std::move(piece)}});
            ++counter;
        }
    }
    // Reached when a long topic holds nothing but white space.
    if (chunks.empty()) {
        return {entry};
    }
    return chunks;
}

std::vector<std::string> AIKnowledgeRegistry::queryTerms(const std::string& query) {
    std::set<std::string> terms;
    std::string word;
    std::size_t wordLength = 0;
    const auto endWord = [&] {
        if (wordLength > 2 && !stopWords().contains(word)) {
            terms.insert(word);
        }
        word.clear();
        wordLength = 0;
    };
    for (const auto& character : graphemeClusters(lowercased(query))) {
        if (isLetterOrNumber(character)) {
            word += character;
            ++wordLength;
        } else {
            endWord();
        }
    }
    // The last word has no separator after it to end it.
    endWord();
    return {terms.begin(), terms.end()};
}

std::vector<AIKnowledgeEntry> AIKnowledgeRegistry::relevantEntries(const std::string& query, int limit,
                                                                   const std::optional<std::set<std::string>>& topicIDs,
                                                                   long characterBudget) const {
    std::vector<AIKnowledgeEntry> chunks;
    for (const auto& entry : allEntries()) {
        // Filtered before cutting, while the entry still has the topic's own id rather than one
        // with "#1" added.
        if (topicIDs && !topicIDs->contains(entry.topic.id)) {
            continue;
        }
        for (auto& chunk : retrievalChunks(entry)) {
            chunks.push_back(std::move(chunk));
        }
    }
    const auto terms = queryTerms(query);
    std::vector<std::pair<int, std::size_t>> ranked;  // (score, index)
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        ranked.emplace_back(score(chunks[i], terms), i);
    }
    // Stable, so chunks of equal score stay in provider and document order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    std::vector<std::size_t> candidates;
    if (!terms.empty()) {
        for (const auto& [points, index] : ranked) {
            if (points > 0) {
                candidates.push_back(index);
            }
        }
    }
    // With no usable words, or no chunk that matches, every chunk is a candidate in its original
    // order, so a vague query still gets material.
    if (candidates.empty()) {
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            candidates.push_back(i);
        }
    }
    const long budget = std::max(characterBudget, 0L);
    std::vector<AIKnowledgeEntry> taken;
    long used = 0;
    for (std::size_t index : candidates) {
        // A limit of zero or less returns nothing.
        if (static_cast<int>(taken.size()) >= limit) {
            break;
        }
        const auto length = static_cast<long>(graphemeCount(chunks[index].topic.content));
        // A chunk that doesn't fit is passed over, not the end of the search: with a budget of
        // 5000, lengths 3900, 2000 and 900 give the first and the third.
        if (used + length <= budget) {
            taken.push_back(chunks[index]);
            used += length;
        }
    }
    return taken;
}

}  // namespace vantrel
