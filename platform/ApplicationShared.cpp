// What the application object does alike on every platform: finding a form's window, and
// reporting the errors that escape event handlers.
#include <stdexcept>

#include "platform/Forms.h"

TForm* TApplication::WindowOf(const TObject* Form) const {
  for (const auto& [Carrier, Window] : Carriers_)
    if (Carrier.get() == Form) return Window;
  for (const auto& Window : Forms_)
    if (Window.get() == Form) return Window.get();
  return nullptr;
}

void TApplication::Guard(const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (const std::exception& E) {
    ShowException(E);
  } catch (...) {
    ShowException(std::runtime_error("Unknown error"));
  }
}
