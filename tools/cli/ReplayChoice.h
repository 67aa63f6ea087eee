// The options that choose the controller a replay runs and how its glass looks: --profile,
// --cold and --look, as quorvane-snap --replay and quorvane-view take them.
#pragma once

#include "core/controller/WholeController.h"
#include "core/glass/Lcd.h"
#include "tools/commandline/OptionReader.h"

// Which controller a replay runs and how its glass looks.
struct TReplayChoice {
  TControllerProfile Profile = TControllerProfile::Whole;
  bool Cold = false;
  bool Panel = false;      // --look panel
  bool LookGiven = false;  // --look, either way
  bool Given = false;      // any of --profile, --cold, --look

  TWholeStart Start() const { return Cold ? TWholeStart::Cold : TWholeStart::Ready; }
};

// Reads --profile, --cold or --look into Choice; false for another option.
inline bool ReadReplayChoice(TOptionReader& Args, TReplayChoice& Choice) {
  if (Args.Flag("--cold")) {
    Choice.Cold = true;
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
  if (Choice.Panel && Keyed) throw EUsage("--look panel and --keyed exclude each other");
}
