#pragma once

#include "Platform/UI/SymbolTextButton.hpp"

namespace vantrel {

// The caption export sidebar's accent "Import" link button. Its click is the owner's action.
class FCPXMLImportButton : public SymbolTextButton {
public:
    explicit FCPXMLImportButton(QWidget* parent = nullptr);
};

}  // namespace vantrel
