// The room a form has on its screen. Like Forms.h, this header names no Qt type.
#pragma once

#include "platform/Forms.h"

// The largest client area that the form's window, frame and title bar included, can have
// within the available area of the screen it is on (the screen less panels and docks).
TRect AvailableClientArea(const TForm& Form);
