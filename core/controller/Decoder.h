// The command decoder every controller shares: the command register, the count of data bytes
// since the command, and the cursor, with the two commands that every profile obeys alike,
// cursor write (CSRW) and memory write (MWRITE): the command table's rows that the program's
// profile obeys (Commands.h), which the switch below names rather than looks up. What a memory
// byte does, how far the cursor moves after it and what the other commands do is the profile's
// (TProfile, which derives from the decoder): the profile's hooks are called by name, not
// through a table, so a profile that does nothing with a hook costs nothing for it.
//
// A profile provides:
//   void Latched(std::uint8_t Code);                    a command byte has been latched
//   void Store(std::uint16_t Address, std::uint8_t Byte);   a memory byte under MWRITE
//   std::uint16_t Step() const;                         the cursor's move after a memory byte
//   void Parameter(std::uint8_t Code, std::uint32_t Index, std::uint8_t Byte);
//                                                       data byte Index (from 1) under Code
//   void Cycle();                                       a write is about to be taken (counts it)
#pragma once

#include <cstdint>

#include "core/controller/Bus.h"
#include "core/controller/Commands.h"
#include "core/controller/LcdController.h"
#include "core/glass/Lcd.h"

// The switch below and the command table agree: the program's profile obeys CSRW and MWRITE
// alone, CSRW takes two parameters (the cursor's low and high byte) and MWRITE's bytes are
// memory, no parameters.
static_assert([] {
  int ByProgram = 0;
  for (const TCommand& Command : CommandTable) ByProgram += Command.ByProgram;
  return ByProgram == 2 && CommandRow(CSRW).ByProgram && CommandRow(MWRITE).ByProgram;
}());
static_assert(CommandRow(CSRW).ParameterCount() == 2 && CommandRow(MWRITE).ParameterCount() == 0);

// Each profile is a TLcdController: the decoder is the bus, the profile answers the rest.
template <class TProfile>
class TCommandDecoder : public TLcdController {
 public:
  // A write to the command register: latched; its data bytes are counted afresh.
  void Command(std::uint8_t Code) final {
    Self().Cycle();
    CommandReg = Code;
    ParamIndex = 0;
    Self().Latched(Code);
  }
  // A write to the data register: a parameter of the latched command, or a memory byte. The
  // count stops at its top rather than wrap: 4 Gi bytes after a command never start its
  // parameters over.
  void Data(std::uint8_t Byte) final {
    Self().Cycle();
    ParamIndex += ParamIndex != UINT32_MAX;
    switch (CommandReg) {
      case CSRW:
        if (ParamIndex == 1)
          CursorAddr = Byte;
        else if (ParamIndex == 2)
          CursorAddr = std::uint16_t(CursorAddr + Byte * 256);
        break;
      case MWRITE:
        Self().Store(CursorAddr, Byte);
        CursorAddr = std::uint16_t(CursorAddr + Self().Step());
        break;
      default:
        Self().Parameter(CommandReg, ParamIndex, Byte);
        break;
    }
  }

  TControllerState State() const final { return {CommandReg, ParamIndex, CursorAddr}; }
  void SetState(const TControllerState& State) {
    CommandReg = State.CommandReg;
    ParamIndex = State.ParamIndex;
    CursorAddr = State.CursorAddr;
  }

  // The registers.
  std::uint8_t CommandReg = 0;   // the command code written last
  std::uint32_t ParamIndex = 0;  // data bytes since that command, up to UINT32_MAX
  std::uint16_t CursorAddr = 0;  // where the next memory byte goes; wraps modulo 65536

 protected:
  TCommandDecoder() = default;
  ~TCommandDecoder() = default;

 private:
  TProfile& Self() { return static_cast<TProfile&>(*this); }
};
