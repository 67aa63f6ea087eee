// The options that choose the controller a replay runs and how its glass looks: --profile,
// --cold, --power-on and --look, as quorvane-snap --replay and quorvane-view take them.
#pragma once

#include "core/controller/WholeController.h"
#include "core/glass/Lcd.h"
#include "tools/commandline/OptionReader.h"

// Which controller a replay runs and how its glass looks.
struct TReplayChoice {
  TControllerProfile Profile = TControllerProfile::Whole;
  bool Cold = false;
  bool PowerOn = false;    // --power-on: cold, and the registers unset until written
  bool Panel = false;      // --look panel
  bool LookGiven = false;  // --look, either way
  bool Given = false;      // any of --profile, --cold, --power-on, --look

  TWholeStart Start() const { return PowerOn ? TWholeStart::PowerOn : Cold ? TWholeStart::Cold : TWholeStart::Ready; }
};

// Reads --profile, --cold, --power-on or --look into Choice; false for another option.
inline bool ReadReplayChoice(TOptionReader& Args, TReplayChoice& Choice) {
  if (Args.Flag("--cold")) {
    Choice.Cold = true;
  } else if (Args.Flag("--power-on")) {
    Choice.PowerOn = true;
  } else if (Args.Is("--profile")) {
    Choice.Profile = Args.OneOf({"whole", "program"}) == 0 ? TControllerProfile::Whole : TControllerProfile::Program;
  } else if (Args.Is("--look")) {
    Choice.Panel = Args.OneOf({"layers", "panel"}) == 1;
    Choice.LookGiven = true;
  } else {
    return false;
  }
  Choice.Given = true;
  return true;
}

// The choices that exclude each other, whichever tool reads them.
inline void CheckReplayChoice(const TReplayChoice& Choice, bool Keyed) {
  if (Choice.Cold && Choice.Profile == TControllerProfile::Program)
    throw EUsage("--cold is for the whole controller; the program's profile has no display to turn on");
  if (Choice.PowerOn && Choice.Profile == TControllerProfile::Program)
    throw EUsage("--power-on is for the whole controller; the program's profile has no registers to set up");
  if (Choice.PowerOn && Choice.Cold) throw EUsage("--power-on starts cold already; leave out --cold");
  if (Choice.Panel && Keyed) throw EUsage("--look panel and --keyed exclude each other");
}
