// Prints the controller's command table, and the words the bus pane gives every byte of every
// parameter, for CommandTableTest.py to hold against the sigrok decoder's table:
//   command CODE NAME COUNT PARAMETER|PARAMETER|...
//   parameter CODE INDEX BYTE TEXT          (Index from 1, one past the last: empty text)
// fields separated by tabs. AP high is given with AP of its byte in both halves.
#include <cstdio>
#include <string>

#include "core/controller/CommandNames.h"
#include "core/controller/Commands.h"

int main() {
  for (const TCommand& Command : CommandTable) {
    std::string Names;
    for (std::size_t I = 0; I < Command.ParameterCount(); ++I) (Names += I ? "|" : "") += Command.Parameters[I];
    std::printf("command\t%02X\t%.*s\t%zu\t%s\n", Command.Code, int(Command.Name.size()), Command.Name.data(),
                Command.ParameterCount(), Names.c_str());
  }
  for (const TCommand& Command : CommandTable) {
    if (Command.Code == MWRITE) continue;  // memory bytes, not parameters
    for (std::uint32_t Index = 1; Index <= Command.ParameterCount() + 1; ++Index)
      for (int Byte = 0; Byte < 256; ++Byte)
        std::printf("parameter\t%02X\t%u\t%d\t%s\n", Command.Code, Index, Byte,
                    ParameterText(Command.Code, Index, std::uint8_t(Byte), std::uint16_t(Byte * 257)).c_str());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
