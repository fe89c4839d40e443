/*
 * Compares an original text with its rewrite and produces two marked lines and character counts.
 * render() splits both texts into word and non-word pieces, runs diff() on them and gathers the
 * changes between equal pieces into blocks, which appendChange() marks whole or refines with a
 * second diff() over characters. changeCounts() goes straight to characters, without blocks.
 */
#include "Vantrel_Quen_FCP/TranscriptEditing/AIWordDiff.hpp"

#include "Platform/Text/UnicodeCharacters.hpp"

#include <algorithm>

namespace vantrel::AIWordDiff {

namespace {

// Merges only with the last run, which is enough because the lines are built from left to right.
void appendRun(StyledText& text, const std::string& piece, StyledRun::Mark mark) {
    if (piece.empty()) {
        return;
    }
    if (!text.empty() && text.back().mark == mark) {
        text.back().text += piece;
    } else {
        text.push_back({piece, mark});
    }
}

}  // namespace

std::vector<std::string> tokenize(const std::string& text) {
    std::vector<std::string> pieces;
    bool currentIsWord = false;
    for (const auto& character : graphemeClusters(text)) {
        const bool isWord = isLetterOrNumber(character);
        // The test for empty makes the first character open a piece whatever its kind. "Hi, you"
        // becomes "Hi", ", " and "you".
        if (pieces.empty() || isWord != currentIsWord) {
            pieces.push_back(character);
            currentIsWord = isWord;
        } else {
            pieces.back() += character;
        }
    }
    return pieces;
}

std::vector<Op> diff(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    std::vector<Op> ops;
    if (n == 0 && m == 0) {
        return ops;
    }
    // table[i][j]: longest common subsequence of a[i..] and b[j..].
    std::vector<std::vector<int>> table(n + 1, std::vector<int>(m + 1, 0));
    // Filled from the ends backwards, because each cell reads the row below and the column to its
    // right. The extra last row and column stay 0, standing for an exhausted side.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            table[i][j] = a[i] == b[j] ? table[i + 1][j + 1] + 1 : std::max(table[i + 1][j], table[i][j + 1]);
        }
    }
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n) {
        if (j == m) {
            for (; i < n; ++i) {
                ops.push_back({Op::Kind::remove, a[i]});
            }
            break;
        }
        if (a[i] == b[j]) {
            ops.push_back({Op::Kind::equal, a[i]});
            ++i;
            ++j;
        } else if (table[i + 1][j] < table[i][j + 1]) {
            // Inserts only when that keeps a strictly longer common subsequence. For "x" against
            // "y" both cells are 0, so the removal is emitted first and the insertion follows from
            // the loop at the end.
            ops.push_back({Op::Kind::insert, b[j]});
            ++j;
        } else {
            ops.push_back({Op::Kind::remove, a[i]});
            ++i;
        }
    }
    // Whatever is left of the new pieces once the old ones are used up is inserted.
    for (; j < m; ++j) {
        ops.push_back({Op::Kind::insert, b[j]});
    }
    return ops;
}

int longestCommonRun(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.empty() || b.empty()) {
        return 0;
    }
    std::vector<int> previous(b.size() + 1, 0);
    std::vector<int> current(b.size() + 1, 0);
    int longest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Extends the run that ended one piece earlier on both sides; a mismatch resets it to
            // 0. Two rows suffice, as only the row before is read, and column 0 stays 0 in both.
            current[j] = a[i] == b[j - 1] ? previous[j - 1] + 1 : 0;
            longest = std::max(longest, current[j]);
        }
        std::swap(previous, current);
    }
    return longest;
}

void appendChange(const std::string& removed, const std::string& inserted, StyledText& before, StyledText& after) {
    const auto a = graphemeClusters(removed);
    const auto b = graphemeClusters(inserted);
    const int run = longestCommonRun(a, b);
    const auto shorter = static_cast<int>(std::min(a.size(), b.size()));
    // "walked" and "walking" share "walk", 4 of 6 characters or about 0.67, so only their endings
    // are marked; "cat" and "dog" share nothing and are marked whole. The length test comes first,
    // so a block with one empty side never divides by zero.
    if (shorter >= 2 && run >= 2 && static_cast<double>(run) / shorter >= 0.4) {
        for (const auto& op : diff(a, b)) {
            switch (op.kind) {
                case Op::Kind::equal:
                    appendRun(before, op.text, StyledRun::Mark::none);
                    appendRun(after, op.text, StyledRun::Mark::none);
                    break;
                case Op::Kind::remove:
                    appendRun(before, op.text, StyledRun::Mark::removed);
                    break;
                case Op::Kind::insert:
                    appendRun(after, op.text, StyledRun::Mark::inserted);
                    break;
            }
        }
        return;
    }
    appendRun(before, removed, StyledRun::Mark::removed);
    appendRun(after, inserted, StyledRun::Mark::inserted);
}

std::pair<StyledText, StyledText> render(const std::string& original, const std::string& result) {
    StyledText before;
    StyledText after;
    std::string removed;
    std::string inserted;
    bool inBlock = false;
    // Passes on the gathered block and empties both sides for the next one; without an open block
    // it does nothing.
    const auto closeBlock = [&] {
        if (inBlock) {
            appendChange(removed, inserted, before, after);
            removed.clear();
            inserted.clear();
            inBlock = false;
        }
    };
    for (const auto& op : diff(tokenize(original), tokenize(result))) {
        if (op.kind == Op::Kind::equal) {
            closeBlock();
            appendRun(before, op.text, StyledRun::Mark::none);
            appendRun(after, op.text, StyledRun::Mark::none);
        } else {
            inBlock = true;
            (op.kind == Op::Kind::remove ? removed : inserted) += op.text;
        }
    }
    // A change at the very end has no equal piece after it to close its block.
    closeBlock();
    return {before, after};
}

ChangeCounts changeCounts(const std::string& original, const std::string& result) {
    ChangeCounts counts;
    // These counts can be smaller than what render() marks: "cat" to "cut" counts 1 added and 1
    // removed, but its longest shared run is 1, so render() marks both words whole.
    for (const auto& op : diff(graphemeClusters(original), graphemeClusters(result))) {
        if (op.kind == Op::Kind::insert) {
            ++counts.added;
        } else if (op.kind == Op::Kind::remove) {
            ++counts.removed;
        }
    }
    return counts;
}

}  // namespace vantrel::AIWordDiff
