// What a form does alike on every platform: making its components, which it owns.
#include "platform/Forms.h"

TPanel& TForm::AddPanel(const char* Name) {
  auto Panel = std::make_unique<TPanel>(*this, Name);
  TPanel& Ref = *Panel;
  Components_.push_back(std::move(Panel));
  return Ref;
}

TImage& TForm::AddImage(TPanel& Parent, const char* Name) {
  auto Image = std::make_unique<TImage>(Parent, Name);
  TImage& Ref = *Image;
  Components_.push_back(std::move(Image));
  return Ref;
}

TTimer& TForm::AddTimer(const char* Name) {
  auto Timer = std::make_unique<TTimer>(*this, Name);
  TTimer& Ref = *Timer;
  Components_.push_back(std::move(Timer));
  return Ref;
}
