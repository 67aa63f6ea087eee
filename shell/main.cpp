// Quorvane: the program entry.
#include "display/Unit2.h"
#include "platform/Forms.h"
#include "shell/Unit1.h"

int main(int argc, char** argv) {
  // App is a local of main, so it outlives Run, whose result becomes the exit status.
  TApplication App(argc, argv);
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->CreateForm(Form2);
  return Application->Run();
}
