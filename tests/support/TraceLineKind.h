// A trace line's kind as the tests' tables give it: the kind of its cycle, or what else the
// line is.
#pragma once

#include <cstdint>

#include "bus/Trace.h"

enum class K : std::uint8_t { Command, Data, Read, Status, Comment, Blank, Malformed };

inline K KindOf(const TTraceLine& Line) {
  static_assert(int(K::Read) == int(TBusCycle::DataRead) && int(K::Status) == int(TBusCycle::StatusRead));
  switch (Line.Kind) {
    case TTraceLineKind::Cycle:
      return K(Line.Cycle);
    case TTraceLineKind::Comment:
      return K::Comment;
    case TTraceLineKind::Blank:
      return K::Blank;
    case TTraceLineKind::Malformed:
      break;
  }
  return K::Malformed;
}
