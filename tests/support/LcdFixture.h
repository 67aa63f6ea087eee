// Shared test ground: a fresh LCD module (driver and controller state as at program start),
// a headless glass to read pixels back from, and a recorder on the controller bus.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bus/Recorder.h"
#include "core/glass/HeadlessGlass.h"
#include "display/Unit2.h"
#include "tests/support/DisplayMemory.h"

// Every byte heard on the program's bus, in order, and its counts (display bytes sent, cursor
// sequences, ...).
struct TDriverRecorder : TBusRecorder {
  TDriverRecorder() : TBusRecorder(Controller.Obeyed()) { Keep = true; }
  void Attach() { DriverBus.Listen(this); }
  static void Detach() { DriverBus.Listen(nullptr); }

  // "C46 DC9 D00 C42 D20": C for a command byte, D for a data byte, in hexadecimal.
  std::string Text() const {
    std::string Out;
    char Item[8];
    for (const TTransfer& T : Transfers) {
      std::snprintf(Item, sizeof Item, "%s%c%02X", Out.empty() ? "" : " ", "CDRS"[int(T.Cycle)], T.Byte);
      Out += Item;
    }
    return Out;
  }
};

// Puts the module back in its power-on state: all driver and controller variables zero.
inline void ResetLcdModule() {
  std::memset(FrameBuffer, 0, sizeof FrameBuffer);
  std::memset(FontData, 0, sizeof FontData);
  CurAddr = PendAddr = 0;
  FirstWrite = false;
  Controller.Reset();
}

// Whether pixel (X, Y) of Layer is on in the frame buffer.
inline bool LayerBit(int Layer, int X, int Y) { return DotOn(FrameBuffer, Layer, X, Y); }

class LcdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLcdModule();
    Controller.SetGlass(&Lcd);
    Bus.Attach();
  }
  void TearDown() override {
    TDriverRecorder::Detach();
    Controller.SetGlass(nullptr);
  }

  // The colour of pixel (X, Y) on the surface of Layer, or white where it has no picture.
  TColor Pixel(int Layer, int X, int Y) const {
    const TBitmap* Picture = Lcd.Layer(Layer).Picture();
    return Picture ? Picture->Pixel(X, Y) : clWhite;
  }
  // Whether the surface of Layer shows pixel (X, Y) in its on colour.
  bool ShownOn(int Layer, int X, int Y) const { return Pixel(Layer, X, Y) == (Layer == 1 ? GreyOn : clBlack); }

  THeadlessGlass Lcd;
  TDriverRecorder Bus;
};
