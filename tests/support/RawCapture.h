// The raw binary capture the tests write of an 8080 bus: two bytes a sample at 1 MHz, bit 0 to
// 10 the pins D0 to D7, A0, WR and RD, and the options that read it so.
#pragma once

#include "bus/Capture.h"

inline TCaptureOptions RawElevenPinOptions() {
  TCaptureOptions Raw;
  Raw.Format = TCaptureFormat::Binary;
  Raw.UnitSize = 2;
  Raw.SampleRate = 1000000;
  Raw.Wiring = "D0=#0,D1=#1,D2=#2,D3=#3,D4=#4,D5=#5,D6=#6,D7=#7,A0=#8,WR=#9,RD=#10";
  return Raw;
}
