// The root of the object model and the shape of an event handler. No windowing: the
// screen's frame routine is a timer handler and names its sender's type from here.
#pragma once

#include <functional>

class TObject {
 public:
  virtual ~TObject() = default;
};

// An event handler; Sender is the component that raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;
