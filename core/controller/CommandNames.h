// The controller's commands and parameters in words, from the command table (Commands.h,
// docs/controller.md): the names a driver writer reads in the chip's table, in the same words
// as the project's logic-analyser decoder (sigrok/quorvane_lcd) uses.
#pragma once

#include <cstdint>
#include <string>

#include "core/controller/Commands.h"
#include "core/controller/LcdController.h"

// "SYSTEM SET", "CSRDIR down", ...; "command 41" for a code that is no command.
std::string CommandName(std::uint8_t Code);
// Data byte Index (from 1) under the command Code, in words without the command's name: "C/R
// 39 (40 bytes a line)", "SAD2 high 25", "three layers, graphics, XOR"; Pitch is AP once the
// byte is taken. Empty for a byte past the command's parameters (or under no command of the
// table), which the controller ignores. Not for MWRITE's bytes.
std::string ParameterText(std::uint8_t Code, std::uint32_t Index, std::uint8_t Byte, std::uint16_t Pitch);
// The DISP ON / DISP OFF attributes: "cursor off, block 1 on, blocks 2 and 4 on, block 3 on".
std::string AttributesText(std::uint8_t Attributes);
// The overlay: "three layers, graphics, OR", "two layers, block 1 text, block 3 graphics, XOR".
std::string OverlayText(std::uint8_t Overlay);
// The controller's set-up in a few words: "320 x 240, 3 layers graphics, OR, display on",
// "240 x 128, 2 layers: text + graphics, XOR, display off", "asleep".
std::string SetupText(const TLcdController& Chip);
// Where Address shows, for a line of text: "layer 1, x 0-7, y 1", "layer 0 text, column 3,
// row 2", or "" when it shows nowhere; either profile (the program's by its fixed map).
std::string PlaceText(const TLcdController& Chip, std::uint16_t Address);
