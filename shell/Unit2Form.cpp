// The second form's description: it carries the driver and controller routines (display/Unit2.h)
// and is never shown.
#include "display/Unit2.h"

#include "platform/Forms.h"

TForm2* Form2 = nullptr;

const TFormDesc<TForm2> TForm2::Description = {
    .Name = "Form2",
    .Caption = "Form2",
    .Left = 213,
    .Top = 607,
    .Width = 257,
    .Height = 136,
    .Color = clBtnFace,
    .Font = {.Name = "MS Sans Serif", .Height = -11},
    .PixelsPerInch = 96,
    .TextHeight = 13,
    .OldCreateOrder = false,
    .Visible = false,
};
