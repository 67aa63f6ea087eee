// The room a form has on its screen. Like Forms.h, this header names no Qt type.
#pragma once

#include "platform/Forms.h"

// Where the form's client area may lie, in screen coordinates, for its window, frame and title
// bar included, to stay within the available area of the screen it is on (the screen less
// panels and docks): its width and height are the largest client area the window can have.
TRect AvailableClientArea(const TForm& Form);
