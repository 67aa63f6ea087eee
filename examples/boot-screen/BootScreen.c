/* An example of one's own LCD driver on Quorvane's glass: the boot screen of a made-up weather
 * station, "SKYLOG 3", drawn by host-side code as its firmware would draw it, with its own
 * frame buffer, pixel, line, box and text routines and its own 5 x 7 font.
 *
 * The firmware reaches the controller through command() and data() only (BootScreen.h), which
 * the program running it provides.
 *
 * The glass: 320 x 240 pixels, one bit each, three layers of 9600 bytes one after the other
 * in display memory (40 bytes a row, the leftmost pixel in the most significant bit). Layer 0
 * shows black on top, layer 1 grey below it, layer 2 black at the bottom, blinking. */
#include "BootScreen.h"

#include <stdbool.h>
#include <stdio.h>
#include <string.h>

// ---- The controller as the firmware sees it. ----

enum { CursorWrite = 0x46 };  // two data bytes: address low, then high
enum { MemoryWrite = 0x42 };  // each data byte stored at the cursor, which advances

// Set-up a real module needs before it shows anything: system set-up (0x40, eight bytes),
// scroll areas (0x44), dot shift (0x5A), layer overlay (0x5B), display on (0x59). The whole
// controller of the replay and the library obeys them; the program's profile ignores them.
static void SetUpController(void) {
  static const uint8_t SystemSetUp[] = {0x30, 0x87, 0x07, 0x27, 0x39, 0xEF, 0x28, 0x00};
  static const uint8_t Scroll[] = {0x00, 0x00, 0xF0, 0x80, 0x25, 0xF0, 0x00, 0x4B, 0xF0, 0x00};
  command(0x40);
  for (size_t I = 0; I < sizeof SystemSetUp; ++I) data(SystemSetUp[I]);
  command(0x44);
  for (size_t I = 0; I < sizeof Scroll; ++I) data(Scroll[I]);
  command(0x5A);
  data(0x00);
  command(0x5B);
  data(0x1C);
  command(0x59);
  data(0x54);
}

// ---- The frame buffer: the firmware's copy of display memory, sent where it changed. ----

enum {
  Width = 320,
  Height = 240,
  RowBytes = 40,                   // 320 pixels at 1 bit
  LayerBytes = RowBytes * Height,  // 9600
  Layers = 3,
  MemoryBytes = Layers * LayerBytes
};

static uint8_t Memory[MemoryBytes];
static bool Dirty[MemoryBytes];

static void SetPixel(int Layer, int X, int Y, bool On) {
  if (X < 0 || X >= Width || Y < 0 || Y >= Height) return;
  const int Address = Layer * LayerBytes + Y * RowBytes + X / 8;
  const uint8_t Bit = (uint8_t)(0x80 >> (X % 8));
  const uint8_t Byte = (uint8_t)(On ? Memory[Address] | Bit : Memory[Address] & ~Bit);
  if (Byte == Memory[Address]) return;
  Memory[Address] = Byte;
  Dirty[Address] = true;
}

// Sends every changed byte: one cursor write per run of neighbouring bytes, then the run.
static void Flush(void) {
  for (int Address = 0; Address < MemoryBytes;) {
    if (!Dirty[Address]) {
      ++Address;
      continue;
    }
    command(CursorWrite);
    data((uint8_t)(Address & 0xFF));
    data((uint8_t)(Address >> 8));
    command(MemoryWrite);
    for (; Address < MemoryBytes && Dirty[Address]; ++Address) {
      data(Memory[Address]);
      Dirty[Address] = false;
    }
  }
}

// Writes every byte of display memory as it is, zeros included: the glass starts with nothing.
static void SendAll(void) {
  command(CursorWrite);
  data(0);
  data(0);
  command(MemoryWrite);
  for (int Address = 0; Address < MemoryBytes; ++Address) data(Memory[Address]);  // on from layer to layer
  memset(Dirty, 0, sizeof Dirty);
}

// ---- Drawing. ----

static void FillBox(int Layer, int Left, int Top, int Right, int Bottom, bool On) {
  for (int Y = Top; Y <= Bottom; ++Y)
    for (int X = Left; X <= Right; ++X) SetPixel(Layer, X, Y, On);
}

static void Frame(int Layer, int Left, int Top, int Right, int Bottom) {
  FillBox(Layer, Left, Top, Right, Top, true);
  FillBox(Layer, Left, Bottom, Right, Bottom, true);
  FillBox(Layer, Left, Top, Left, Bottom, true);
  FillBox(Layer, Right, Top, Right, Bottom, true);
}

// A ring between radii Inner and Outer around (Cx, Cy), edges rounded to whole pixels.
static void Ring(int Layer, int Cx, int Cy, int Inner, int Outer) {
  for (int Y = -Outer; Y <= Outer; ++Y)
    for (int X = -Outer; X <= Outer; ++X) {
      const int Square = X * X + Y * Y;
      if (Square <= Outer * Outer + Outer && Square >= Inner * Inner + Inner) SetPixel(Layer, Cx + X, Cy + Y, true);
    }
}

// A thick line from (X0, Y0) to (X1, Y1), Pen pixels square, by whole steps.
static void Line(int Layer, int X0, int Y0, int X1, int Y1, int Pen) {
  const int Dx = X1 > X0 ? X1 - X0 : X0 - X1, Dy = Y1 > Y0 ? Y1 - Y0 : Y0 - Y1;
  const int Steps = Dx > Dy ? Dx : Dy;
  for (int I = 0; I <= Steps; ++I) {
    const int X = X0 + (X1 - X0) * I / (Steps ? Steps : 1), Y = Y0 + (Y1 - Y0) * I / (Steps ? Steps : 1);
    FillBox(Layer, X, Y, X + Pen - 1, Y + Pen - 1, true);
  }
}

// ---- Text: a 5 x 7 font of our own, one byte per row, bit 4 the leftmost pixel. ----

struct Glyph {
  char Code;
  uint8_t Rows[7];
};
static const struct Glyph Font[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
};

static const struct Glyph* Find(char Code) {
  for (size_t I = 0; I < sizeof Font / sizeof Font[0]; ++I)
    if (Font[I].Code == Code) return &Font[I];
  return NULL;  // drawn as a space
}

// Draws Text with its top-left at (X, Y), every font pixel Scale x Scale; returns the width.
static int Text(int Layer, int X, int Y, const char* Text, int Scale, bool On) {
  const int Advance = 6 * Scale;
  int Left = X;
  for (; *Text; ++Text, Left += Advance) {
    const struct Glyph* G = Find(*Text);
    for (int Row = 0; Row < 7; ++Row)
      for (int Column = 0; Column < 5; ++Column) {
        const bool Ink = G != NULL && (G->Rows[Row] & (0x10 >> Column));
        if (Ink)
          FillBox(Layer, Left + Column * Scale, Y + Row * Scale, Left + Column * Scale + Scale - 1,
                  Y + Row * Scale + Scale - 1, On);
      }
  }
  return Left - X;
}

// ---- The boot screen. ----

enum { BarLeft = 24, BarTop = 196, BarRight = 247, BarBottom = 209 };

static void DrawStatic(void) {
  // Layer 1, grey: a border inside the glass, the logo's shadow and the bar's outline.
  Frame(1, 4, 4, 315, 235);
  Ring(1, 54, 50, 16, 24);
  Frame(1, BarLeft - 2, BarTop - 2, BarRight + 2, BarBottom + 2);
  // Layer 0, black: the logo, a ring with a handle and a hub, and the name.
  Ring(0, 50, 46, 16, 24);
  Line(0, 62, 58, 80, 76, 4);
  FillBox(0, 44, 40, 56, 52, true);
  Text(0, 96, 26, "SKYLOG 3", 4, true);
  Text(0, 98, 62, "WEATHER STATION", 1, true);
}

static const char* const Lines[] = {"FIRMWARE 1.4.2", "SENSORS: 6 FOUND", "RADIO: 868 MHZ OK", "LOADING MAPS..."};

static void DrawStep(int Step, int Steps) {
  if (Step < 4) Text(0, 24, 104 + Step * 14, Lines[Step], 1, true);
  const int Filled = BarLeft + (BarRight - BarLeft + 1) * (Step + 1) / Steps - 1;
  FillBox(0, BarLeft, BarTop, Filled, BarBottom, true);
  char Percent[8];
  snprintf(Percent, sizeof Percent, "%3d%%", 100 * (Step + 1) / Steps);
  FillBox(0, 256, 200, 256 + 4 * 6, 206, false);
  Text(0, 256, 200, Percent, 1, true);
}

void BootScreen(void) {
  enum { Steps = 8 };
  char Step[32];
  memset(Memory, 0, sizeof Memory);
  memset(Dirty, 0, sizeof Dirty);
  comment("boot-screen: controller set-up");
  SetUpController();
  comment("clear the three layers");
  SendAll();
  comment("logo, name and frames");
  DrawStatic();
  Flush();
  for (int I = 0; I < Steps; ++I) {
    snprintf(Step, sizeof Step, "progress %d of %d", I + 1, Steps);
    comment(Step);
    DrawStep(I, Steps);
    Flush();
  }
  comment("ready: on the blinking layer");
  FillBox(2, 200, 160, 295, 181, true);
  Text(2, 219, 164, "READY", 2, false);
  Flush();
}
