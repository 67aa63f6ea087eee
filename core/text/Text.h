// Small pieces of wording that messages, summaries and the viewer's panes share: a byte in
// hexadecimal and a count with its noun.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The hexadecimal digits, upper case, as every byte is written for a person and in a trace.
inline constexpr char HexDigits[] = "0123456789ABCDEF";

// A byte as two upper-case hexadecimal digits: "0A", "C9".
inline std::string Hex(std::uint8_t Byte) { return {HexDigits[Byte >> 4], HexDigits[Byte & 15]}; }
// A display-memory address as four upper-case hexadecimal digits, as the tools, the trace's
// comments and the sigrok decoder write it: "0BBA", "FFFF".
inline std::string HexAddress(std::uint16_t Address) {
  return Hex(std::uint8_t(Address >> 8)) + Hex(std::uint8_t(Address));
}

// A count and its noun, the one for 1 and the many for every other count: "1 write",
// "0 writes", "2 writes".
inline std::string Plural(std::uint64_t Count, std::string_view One, std::string_view Many) {
  std::string Text = std::to_string(Count);
  Text += ' ';
  Text += Count == 1 ? One : Many;
  return Text;
}
