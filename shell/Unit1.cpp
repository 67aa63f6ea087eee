// The main form's constructor and event handlers.
#include "shell/Unit1.h"

TForm1* Form1 = nullptr;

TForm1::TForm1() : TForm("Form1") { Controller.SetGlass(this); }

TForm1::~TForm1() {
  if (Controller.Glass() == this) Controller.SetGlass(nullptr);
}

// The start-up sequence.
void TForm1::FormCreate(TObject* /*Sender*/) {
  SetDoubleBuffered(true);
  StartScreen();
}

// The blink of layer 2: shown and hidden in turn.
void TForm1::Timer2Timer(TObject* /*Sender*/) { Image1->SetVisible(!Image1->Visible()); }
