#pragma once

#include "Platform/Foundation/Observable.hpp"

#include <QObject>

#include <memory>
#include <utility>

namespace vantrel {

// Keeps an observation alive exactly as long as the QObject it belongs to.
class ObservationHolder : public QObject {
public:
    using QObject::QObject;
    std::shared_ptr<void> subscription;
};

// Calls onChange with every value assigned to the observable, for as long as the context object
// (normally the widget that shows the value) lives. Either side may go first: a destroyed widget is
// never called, and a destroyed observable simply stops calling. Main thread, like the widget.
template <typename T, typename Callback>
void observeValue(QObject* context, Observable<T>& observable, Callback onChange) {
    auto* holder = new ObservationHolder(context);
    holder->subscription = std::make_shared<typename Observable<T>::Subscription>(
        observable.subscribe([onChange = std::move(onChange)](const T& value) { onChange(value); }));
}

}  // namespace vantrel
