// The main form: the window that carries the LCD glass, its start-up and the blink of
// layer 2. The oscilloscope screen's routines come from TScopeScreen; the controller paints
// the form's image controls through its TLcdGlass side.
#pragma once

#include "display/Unit2.h"
#include "platform/FormGlass.h"
#include "platform/Forms.h"
#include "screen/Scope.h"

class TForm1 : public TForm, public TScopeScreen, public TFormGlass {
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

 protected:
  // The description is loaded: the panel and the images are the glass now.
  void Loaded() override { SetGlass(*Panel1, *Image1, *Image2, *Image3); }
};

extern TForm1* Form1;
