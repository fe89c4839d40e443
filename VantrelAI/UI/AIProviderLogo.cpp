/*
 * Maps a provider to a symbol name and paints that symbol into a box. The drawing is a free
 * function, so other widgets can use it in their own paintEvent.
 */
#include "VantrelAI/UI/AIProviderLogo.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"

#include <QPainter>

namespace vantrel {

namespace {

std::string_view symbolOf(AIProvider provider) {
    switch (provider) {
    case AIProvider::local:
        return "desktopcomputer";
    case AIProvider::anthropic:
        return "logo-anthropic";
    case AIProvider::openai:
        return "logo-openai";
    }
    // Reached only by a value outside the enumerators, which gets an empty name.
    return {};
}

}  // namespace

AIProviderLogo::AIProviderLogo(AIProvider provider, QWidget* parent) : QWidget(parent), provider_(provider) {}

void AIProviderLogo::setProvider(AIProvider provider) {
    // The provider doesn't affect the widget's size, so a repaint is enough.
    provider_ = provider;
    update();
}

void AIProviderLogo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintProviderLogo(painter, provider_, QRectF(rect()));
}

void paintProviderLogo(QPainter& painter, AIProvider provider, const QRectF& box) {
    Symbols::paint(painter, symbolOf(provider), box, Palette::primary());
}

}  // namespace vantrel
