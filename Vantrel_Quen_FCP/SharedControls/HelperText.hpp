#pragma once

#include "Platform/UI/SymbolText.hpp"

namespace vantrel {

// A one-line hint with an optional symbol, at 10 points light: quiet (tertiary) or, as a warning,
// in the warning colour. The text is shown as given. Main thread.
class HelperText : public SymbolTextLabel {
public:
    enum class Tone { quiet, warning };

    HelperText(const QString& text, const QString& systemImage = {}, Tone tone = Tone::quiet,
               QWidget* parent = nullptr);

    static SymbolText look(const QString& text, const QString& systemImage, Tone tone);
};

}  // namespace vantrel
