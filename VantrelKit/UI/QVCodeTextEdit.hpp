#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/UI/PlainTextEditor.hpp"
#include "VantrelKit/QVLane.hpp"

class QCompleter;
class QStandardItemModel;

namespace vantrel {

// The code editor's text area: a fixed-pitch font, tabs of four columns and no wrapping. In "//"
// comment lines it marks the lane's directive words (the kinds such as "#float" in one colour, the
// value words in another). As the user types, and on Ctrl+Space, it asks the lane's completion
// provider and lists what fits; choosing an item replaces the span the provider named. It can mark
// the line a diagnostic names. Main thread.
class QVCodeTextEdit : public PlainTextEditor {
public:
    using CompletionProvider = std::function<std::vector<nlohmann::json>(const std::string&, std::int64_t, QVTextRange*)>;

    explicit QVCodeTextEdit(QWidget* parent = nullptr);

    void setDirectiveWords(const std::vector<std::string>& kinds, const std::vector<std::string>& keywords);
    // (text, caret in UTF-16 units, out span to replace) -> items with "name", "signature",
    // "desc", "insert" and "color".
    void setCompletionProvider(CompletionProvider provider) { completionProvider_ = std::move(provider); }
    // Asks the provider at the caret and lists its items, or hides the list when it has none.
    void complete();
    // The list of completions (shown while there are some).
    QCompleter* completer() const { return completer_; }
    // Marks the given line (1 = the first) as the one a diagnostic names; 0 marks none.
    void markLine(int line);
    int markedLine() const { return markedLine_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void insertCompletion(int row);

    CompletionProvider completionProvider_;
    QCompleter* completer_ = nullptr;
    QStandardItemModel* items_ = nullptr;
    QVTextRange replaced_{};
    int markedLine_ = 0;
};

}  // namespace vantrel
