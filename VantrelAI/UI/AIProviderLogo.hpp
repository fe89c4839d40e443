#pragma once

#include "VantrelAI/Providers/AIProvider.hpp"

#include <QRectF>
#include <QWidget>

class QPainter;

namespace vantrel {

// Draws a provider's mark fitted into the box, in the text colour.
void paintProviderLogo(QPainter& painter, AIProvider provider, const QRectF& box);

// A provider's mark, fitted into the square its caller gives it, in the text colour: the computer
// symbol for local, a single-colour mark of our own (among the symbols) for each cloud provider.
// Main thread.
class AIProviderLogo : public QWidget {
public:
    explicit AIProviderLogo(AIProvider provider, QWidget* parent = nullptr);

    AIProvider provider() const { return provider_; }
    void setProvider(AIProvider provider);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AIProvider provider_;
};

}  // namespace vantrel
