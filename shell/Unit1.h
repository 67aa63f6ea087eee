// The main form: the window that carries the LCD glass, its start-up and the blink of
// layer 2. The oscilloscope screen's routines come from TScopeScreen; the controller paints
// the form's image controls through its TLcdGlass side.
#pragma once

#include "display/Unit2.h"
#include "platform/Forms.h"
#include "screen/Scope.h"

class TForm1 : public TForm, public TScopeScreen, public TLcdGlass {
 public:
  TPanel* Panel1 = nullptr;
  TTimer* Timer1 = nullptr;
  TImage* Image1 = nullptr;
  TImage* Image2 = nullptr;
  TImage* Image3 = nullptr;
  TTimer* Timer2 = nullptr;
  void FormCreate(TObject* Sender);
  void Timer2Timer(TObject* Sender);

  TForm1();
  ~TForm1() override;
  static const TFormDesc<TForm1> Description;

  TPixelSurface& Surface(TLayerSurface Which) override { return Image(Which); }
  TColor PanelColor() const override { return Panel1->Color(); }
  void PaintByte(TLayerSurface Which, std::uint16_t X, std::uint16_t Y, std::uint8_t Bits, TColor On) override {
    Image(Which).SetPixelByte(X, Y, Bits, On, Panel1->Color());
  }

 private:
  TImage& Image(TLayerSurface Which);
};

extern TForm1* Form1;
