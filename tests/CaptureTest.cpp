// Logic-analyser captures in process: the wiring rules and bus styles on small value change
// dumps, the dump reader's errors and times, and our waveforms read back through our VCD reader
// and through libsigrok's session-file reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bus/RawBinary.h"
#include "bus/Replayer.h"
#include "bus/SigrokSession.h"
#include "bus/StreamInput.h"
#include "bus/Vcd.h"
#include "bus/Waveform.h"
#include "tests/support/RawCapture.h"
#include "tests/support/ZipFile.h"

namespace {

// What a dump decodes into.
struct TDecoded {
  std::string Cycles;  // "C 46 D 25 "
  std::vector<double> Seconds;
  TCaptureCounts Counts;
  std::string Error;
  bool WiringError = false;
};

// The dump fed in pieces of Piece bytes, the last one shorter; 0: in two halves.
TDecoded DecodeInPieces(const std::string& Dump, const TCaptureOptions& Options, std::size_t Piece) {
  TDecoded Out;
  TVcdReader Reader(Options, [&](const TCapturedCycle& Cycle) {
    Out.Cycles += TraceCycleText(Cycle.Cycle, Cycle.Byte) + " ";
    Out.Seconds.push_back(Cycle.Seconds);
  });
  if (Piece == 0) Piece = Dump.size() / 2 + 1;
  for (std::size_t At = 0; At < Dump.size(); At += Piece)
    Reader.Feed(Dump.data() + At, std::min(Piece, Dump.size() - At));
  Reader.End();
  Out.Counts = Reader.Counts();
  Out.Error = Reader.Error();
  Out.WiringError = Reader.WiringError();
  return Out;
}

TDecoded Decode(const std::string& Dump, const TCaptureOptions& Options = {}) {
  // In two pieces, cut inside a word, as a pipe may deliver it.
  const TDecoded Out = DecodeInPieces(Dump, Options, 0);
  // One byte at a time, every line is read word by word, never by the reader's shorter way
  // for the common lines: the same cycles, at the same times, and the same reason to stop.
  const TDecoded Bytewise = DecodeInPieces(Dump, Options, 1);
  EXPECT_EQ(Bytewise.Cycles, Out.Cycles) << "one byte at a time";
  EXPECT_EQ(Bytewise.Seconds, Out.Seconds) << "one byte at a time";
  EXPECT_EQ(Bytewise.Counts.Summary(), Out.Counts.Summary()) << "one byte at a time";
  EXPECT_EQ(Bytewise.Error, Out.Error) << "one byte at a time";
  return Out;
}

// A dump of one-bit channels Names at a 1 ns time scale: each row the levels of all channels
// in order, one character each (spaces are left out), one row every 10 ns.
std::string Dump(const std::vector<std::string>& Names, const std::vector<std::string>& Rows) {
  std::string Text = "$timescale 1 ns $end\n$scope module top $end\n";
  for (std::size_t I = 0; I < Names.size(); ++I)
    Text += "$var wire 1 " + std::string(1, char('!' + I)) + " " + Names[I] + " $end\n";
  Text += "$upscope $end\n$enddefinitions $end\n";
  for (std::size_t Row = 0; Row < Rows.size(); ++Row) {
    Text += "#" + std::to_string(Row * 10) + "\n";
    std::size_t Channel = 0;
    for (const char Level : Rows[Row])
      if (Level != ' ') Text += std::string(1, Level) + char('!' + Channel++) + "\n";
  }
  return Text + "#" + std::to_string(Rows.size() * 10) + "\n";
}

// D0...D7 for Byte, D0 first, as a row begins.
std::string Bits(std::uint8_t Byte) {
  std::string Text;
  for (int Bit = 0; Bit < 8; ++Bit) Text += char('0' + ((Byte >> Bit) & 1));
  return Text + " ";
}

const std::vector<std::string> Bus8080 = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "A0", "WR", "CS", "RD"};
const std::vector<std::string> Bus6800 = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "A0", "E", "RW"};

// 8080 rows: the bus idles, then writes C 46 (WR low, then high), then D 25, whose data lines
// change on the very sample where WR rises: the byte is the one before.
const std::vector<std::string> TwoWrites = {
    Bits(0) + "0 1 1 1", Bits(0x46) + "1 0 0 1", Bits(0x46) + "1 1 0 1", Bits(0x25) + "0 0 0 1", Bits(0xFF) + "1 1 0 1",
};

// 8080 reads (RD the last channel): the board reads 46 with A0 high, then 5A with A0 low (the
// data lines change as RD rises: the byte is the one before), then a read with CS high.
const std::vector<std::string> Reads8080 = {
    Bits(0) + "0 1 0 1",    Bits(0x46) + "1 1 0 0", Bits(0x46) + "1 1 0 1", Bits(0x5A) + "0 1 0 0",
    Bits(0xFF) + "0 1 0 1", Bits(0x46) + "1 1 1 0", Bits(0x46) + "1 1 1 1",
};

// The wiring rules and bus styles: each case a capture, the options, and what it decodes into.
struct TWiringCase {
  const char* Name;
  std::vector<std::string> Channels;
  std::vector<std::string> Rows;
  TCaptureOptions Options;
  const char* Cycles;
  TCaptureCounts Counts;
};

TEST(CaptureWiring, BusStylesAndWiringRules) {
  const TWiringCase Cases[] = {
      {"8080 by name", Bus8080, TwoWrites, {}, "C 46 D 25 ", {2, 0, 0}},
      {"8080 without CS and RD",
       {Bus8080.begin(), Bus8080.begin() + 10},
       {Bits(0) + "0 1", Bits(0x46) + "1 0", Bits(0x46) + "1 1"},
       {},
       "C 46 ",
       {1, 0, 0}},
      {"CS high: the strobe is ignored",
       Bus8080,
       {Bits(0) + "0 1 1 1", Bits(0x46) + "1 0 1 1", Bits(0x46) + "1 1 1 1", Bits(0x42) + "1 0 0 1",
        Bits(0x42) + "1 1 0 1"},
       {},
       "C 42 ",
       {1, 0, 1}},
      {"8080 reads at RD's rising edge: A0 high a data read, low a status read; CS high ignores one",
       Bus8080,
       Reads8080,
       {},
       "R 46 S 5A ",
       {0, 2, 1}},
      {"A0 low marks a command", Bus8080, TwoWrites, {"", true}, "D 46 C 25 ", {2, 0, 0}},
      {"A0 low marks a command and a data read", Bus8080, Reads8080, {"", true}, "S 46 R 5A ", {0, 2, 1}},
      {"6800: E falls with RW low; RW high is a read; RW unknown neither",
       Bus6800,
       {Bits(0) + "0 0 0", Bits(0x46) + "1 1 0", Bits(0x46) + "1 0 0", Bits(0x10) + "0 1 0", Bits(0x11) + "0 0 0",
        Bits(0x99) + "0 1 1", Bits(0x99) + "0 0 1", Bits(0x33) + "1 1 1", Bits(0x34) + "1 0 1", Bits(0x77) + "1 1 x",
        Bits(0x77) + "1 0 x"},
       {},
       "C 46 D 10 S 99 R 33 ",
       {2, 2, 0}},
      {"6800 without RW: every strobe writes",
       {Bus6800.begin(), Bus6800.begin() + 10},
       {Bits(0) + "0 0", Bits(0x07) + "0 1", Bits(0x07) + "0 0"},
       {},
       "D 07 ",
       {1, 0, 0}},
      {"channels by index",
       {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10", "c11"},
       TwoWrites,
       {"D0=#0,D1=#1,D2=#2,D3=#3,D4=#4,D5=#5,D6=#6,D7=#7,A0=#8,WR=#9,CS=#10,RD=#11"},
       "C 46 D 25 ",
       {2, 0, 0}},
      {"renamed channels, the rest by name in any case",
       {"DB0", "DB1", "DB2", "DB3", "DB4", "DB5", "DB6", "DB7", "RS", "nWR", "cs", "rd"},
       TwoWrites,
       {"D0=DB0, D1=DB1,D2=DB2,D3=DB3,D4=DB4,D5=DB5,D6=DB6,D7=DB7,A0=RS,WR=nWR"},
       "C 46 D 25 ",
       {2, 0, 0}},
      {"a pin left unwired: without CS the strobe counts",
       Bus8080,
       {Bits(0) + "0 1 1 1", Bits(0x46) + "1 0 1 1", Bits(0x46) + "1 1 1 1"},
       {"CS=-"},
       "C 46 ",
       {1, 0, 0}},
      {"x and z: no edge from an unknown strobe, unknown data reads low",
       Bus8080,
       {"xxxxxxxx x x 0 1", "1xxxxxxx 1 1 0 1", "1zzzzzzz 1 0 0 1", "1zzzzzzz 1 1 0 1", "00000000 0 0 x 1",
        "00000000 0 1 x 1"},
       {},
       "C 01 ",
       {1, 0, 1}},
  };
  for (const TWiringCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TDecoded Out = Decode(Dump(Case.Channels, Case.Rows), Case.Options);
    EXPECT_EQ(Out.Error, "");
    EXPECT_EQ(Out.Cycles, Case.Cycles);
    EXPECT_EQ(Out.Counts.Writes, Case.Counts.Writes);
    EXPECT_EQ(Out.Counts.Reads, Case.Counts.Reads);
    EXPECT_EQ(Out.Counts.CsHigh, Case.Counts.CsHigh);
  }
}

// An 8-bit vector for the data lines: by name when it is called D, with D=NAME otherwise; the
// byte as the vector's value, shorter values extended with 0.
TEST(CaptureWiring, VectorDataLines) {
  for (const std::string Name : {"D", "data"}) {
    SCOPED_TRACE(Name);
    const std::string Text = "$timescale 1ns $end\n$var wire 8 # " + Name +
                             " [7:0] $end\n$var wire 1 a A0 $end\n$var wire 1 w WR $end\n$enddefinitions $end\n"
                             "$dumpvars b0 # 0a 1w $end\n#5 b1000110 # 1a 0w\n#10 1w\n#15 b11001001 # 0a 0w\n#20 1w\n";
    const TDecoded Out = Decode(Text, {Name == "D" ? "" : "D=data"});
    EXPECT_EQ(Out.Error, "");
    EXPECT_EQ(Out.Cycles, "C 46 D C9 ");
  }
}

// Wirings that cannot drive a bus are refused with the reason and the capture's channels.
TEST(CaptureWiring, UsageErrorsListTheChannels) {
  const std::vector<std::string> NoD3 = {"D0", "D1", "D2", "D4", "D5", "D6", "D7", "A0", "WR"};
  const std::vector<std::string> Both = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "A0", "WR", "E"};
  const struct {
    std::vector<std::string> Channels;
    const char* Wiring;
    const char* Reason;
  } Cases[] = {
      {Bus8080, "WR=#9,WR=#10", "the pin WR is wired twice"},
      {Bus8080, "D=bus", "no channel 'bus[0]' in the capture"},
      {Bus8080, "WR=strobe", "no channel 'strobe' in the capture"},
      {Bus8080, "WR=#12", "no channel #12 in the capture (it has 12 channels)"},
      {Bus8080, "Q7=#1", "'Q7' is no pin"},
      {Bus8080, "WR", "'WR' is not PIN=CHANNEL"},
      {NoD3, "", "the pin D3 is not wired"},
      {Bus8080, "A0=-", "the pin A0 is not wired"},
      {Bus8080, "WR=-", "neither WR (8080 style) nor E (6800 style) is wired"},
      {Both, "", "both WR (8080 style) and E (6800 style) are wired"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Wiring);
    const TDecoded Out = Decode(Dump(Case.Channels, {}), {Case.Wiring});
    EXPECT_TRUE(Out.WiringError);
    EXPECT_EQ(Out.Error.rfind(Case.Reason, 0), 0u) << Out.Error;
    EXPECT_NE(Out.Error.find("; the capture's channels: #0 D0, #1 D1, #2 D2,"), std::string::npos) << Out.Error;
  }
}

// A dump that breaks the format stops at its line with the reason.
TEST(CaptureVcd, MalformedDumpsStopAtTheirLine) {
  const std::string Header =
      "$timescale 1 ns $end\n$var wire 8 d D [7:0] $end\n$var wire 1 a A0 $end\n$var wire 1 ! WR $end\n"
      "$enddefinitions $end\n";
  const struct {
    std::string Text;
    const char* Error;
  } Cases[] = {
      {"$timescale 3 ns $end\n", "1: a time scale is 1, 10 or 100 of s, ms, us, ns, ps or fs"},
      {"$var wire 0 ! WR $end\n", "1: a $var's size is a whole number from 1 to 4096, not '0'"},
      {"$var wire 1 ! $end\n", "1: a $var is: $var TYPE SIZE IDENTIFIER NAME [RANGE] $end"},
      {"WR\n", "1: expected a declaration ($var, $scope, $timescale, ...) or $enddefinitions, not 'WR'"},
      {"$var wire 1 ! WR $end\n#0\n", "2: expected a declaration"},
      {"$var wire 1 ! WR $end\n", "2: the dump ends before $enddefinitions"},
      {Header + "#10\n1!\n#5\n", "8: the time goes back from 10 to 5"},
      {Header + "1?\n", "6: unknown identifier '?'"},
      {Header + "b101 !\n", "6: the value '101' does not fit the 1 bits of '!'"},
      {Header + "b2 !\n", "6: the value '2' holds no level '2'"},
      {Header + "#1x\n", "6: a time is # and a whole number below 2^64, not '#1x'"},
      {Header + "#0\n1\n", "7: the value '1' has no identifier"},
      {Header + "\n\nq!\n", "8: expected #TIME or a value change, not 'q!'"},
      {Header + "b1\n", "7: the dump ends before the value's identifier"},
      {Header + std::string(MaxVcdWord + 1, '1'), "6: a word longer than 8192 characters"},
      // A declaration that never reaches its $end stops at its words' limit, or for free text
      // at MaxVcdDeclaration characters, naming the line where it starts.
      {"$var wire 1 ! WR\n#0 1! #1 0! #2 1!\n", "1: the $var that starts here has no $end after its 5 words (at '1!')"},
      {"\n$timescale 1 ns\n$var wire 1 ! WR $end\n",
       "2: the $timescale that starts here has no $end after its 2 words"},
      {"$scope module top $var wire 1 ! WR $end\n", "1: the $scope that starts here has no $end after its 2 words"},
      {"$upscope top $end\n", "1: the $upscope that starts here has no $end after its keyword (at 'top')"},
      {"$upscope $end\n", "1: an $upscope without its $scope"},
      {[] {
         std::string Deep;
         for (int Scope = 0; Scope < 64; ++Scope) Deep += "$scope module " + std::string(8000, 's') + " $end\n";
         for (int Var = 0; Var < 64; ++Var) Deep += "$var wire 1 v" + std::to_string(Var) + " n $end\n";
         return Deep;
       }(),
       "97: the channels' names pass 16777216 characters"},
      {"$comment\n" +
           [] {
             std::string Words;
             while (Words.size() <= MaxVcdDeclaration) Words += "word ";
             return Words;
           }() +
           "\n$end\n",
       "1: the $comment that starts here has no $end within 65536 characters"},
      {Header + "$comment not closed\n#0\n1!\n",
       "6: the dump ends inside the $comment that starts here, before its $end"},
      // Keywords the reader does not know stop it, in the header and in the body.
      {"$attrbegin misc 07 top 1 $end\n", "1: unknown keyword '$attrbegin'; a dump's header holds $comment, $date,"},
      {Header + "#0\n0!\n$attrbegin misc 07 x\n#1\n1!\n#2\n0!\n$end\n",
       "8: unknown keyword '$attrbegin'; a dump's body holds #TIME, a value change,"},
      // Bytes of the dump in a message are escaped.
      {Header + "\x1B[2J\x01!\n", "6: expected #TIME or a value change, not '\\x1B[2J\\x01!'"},
      {"$var wire 1 ! W\\R\x9B $end\n$enddefinitions $end\n", ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text.substr(0, 80));
    const TDecoded Out = Decode(Case.Text);
    if (*Case.Error == '\0') {  // a wiring error naming the channel W\R\x9B, escaped
      EXPECT_TRUE(Out.WiringError);
      EXPECT_NE(Out.Error.find("the capture's channels: #0 W\\x5CR\\x9B"), std::string::npos) << Out.Error;
      continue;
    }
    EXPECT_FALSE(Out.WiringError);
    EXPECT_EQ(Out.Error.rfind(Case.Error, 0), 0u) << Out.Error;
    EXPECT_EQ(Out.Cycles, "") << "nothing decoded past a reason to stop";
  }
}

// A name that more than one channel has, by its own name (case aside) or in different
// scopes, wires nothing: the message says it is ambiguous and lists the scoped names; a scoped
// name or #N picks one.
TEST(CaptureWiring, SharedNamesAreAmbiguous) {
  auto Scoped = [](const char* Second) {
    return "$timescale 1ns $end\n$scope module tb $end\n$scope module mcu $end\n$var wire 1 m WR $end\n"
           "$upscope $end\n$scope module lcd $end\n$var wire 1 w " +
           std::string(Second) +
           " $end\n$var wire 8 d D [7:0] $end\n$var wire 1 a A0 $end\n$upscope $end\n$upscope $end\n"
           "$enddefinitions $end\n#0 b0 d 0a 1w 1m\n#10 b1000110 d 1a 0w\n#20 1w\n";
  };
  const struct {
    std::string Dump;
    const char* Wiring;
    const char* Result;  // the error's start, or the cycles decoded
  } Cases[] = {
      {Scoped("WR"), "",
       "the pin name WR is ambiguous: #0 tb.mcu.WR and #1 tb.lcd.WR have it; choose one with WR=#0 or "
       "WR=tb.mcu.WR; the capture's channels: #0 tb.mcu.WR, #1 tb.lcd.WR, #2 D[0],"},
      {Scoped("wr"), "",
       "the pin name WR is ambiguous: #0 tb.mcu.WR and #1 tb.lcd.wr have it; choose one with WR=#0 or "
       "WR=tb.mcu.WR; the capture's channels: #0 tb.mcu.WR, #1 tb.lcd.wr, #2 D[0],"},
      {Scoped("WR"), "WR=WR",
       "the channel name 'WR' is ambiguous: it fits #0 tb.mcu.WR and #1 tb.lcd.WR; name one by its index or "
       "scoped name, WR=#0 or WR=tb.mcu.WR"},
      {Scoped("WR"), "WR=tb.lcd.WR", "C 46 "},
      {Scoped("WR"), "WR=TB.LCD.WR", "C 46 "},
      {Scoped("WR"), "WR=#1", "C 46 "},
      {Scoped("wr"), "WR=wr", "C 46 "},
      {Scoped("WR"), "WR=tb.mcu.WR", ""},  // the strobe that never moves: no write
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Wiring) + " on " + Case.Dump.substr(90, 30));
    const TDecoded Out = Decode(Case.Dump, {Case.Wiring});
    if (Out.WiringError) {
      EXPECT_EQ(Out.Error.rfind(Case.Result, 0), 0u) << Out.Error;
    } else {
      EXPECT_EQ(Out.Error, "");
      EXPECT_EQ(Out.Cycles, Case.Result);
    }
  }
}

// Times follow the time scale; comments, real values, dump sections and a second declaration
// of one signal (another scope) are passed over.
TEST(CaptureVcd, TimesFollowTheTimeScale) {
  const std::string Text =
      "$date today $end\n$version some simulator $end\n$timescale 100ps $end\n"
      "$scope module top $end\n$var wire 8 d D [7:0] $end\n$var wire 1 a A0 $end\n$var reg 1 w WR $end\n"
      "$var real 64 r level $end\n$scope module lcd $end\n$var wire 1 w wr_alias $end\n$upscope $end\n"
      "$upscope $end\n$enddefinitions $end\n$comment here comes the bus $end\n"
      "#0\n$dumpvars\nbx d\n0a\n1w\nr1.5 r\n$end\n#1000\nb101 d\n0w\n#1500\n1w\n#2000\n$dumpoff\nbx d\nxa\nxw\n$end\n";
  const TDecoded Out = Decode(Text);
  EXPECT_EQ(Out.Error, "");
  EXPECT_EQ(Out.Cycles, "D 05 ");
  ASSERT_EQ(Out.Seconds.size(), 1u);
  EXPECT_DOUBLE_EQ(Out.Seconds[0], 1500 * 100e-12);
}

// A strobe's end is a cycle as soon as its line is read, before the next time stamp: a live
// capture that idles after its last write shows it. Pins that change at the strobe's own time
// still count as they stood before it, whichever order the dump lists them in.
TEST(CaptureVcd, AStrobesEndIsTakenWhenRead) {
  const std::string Head =
      "$timescale 1 ns $end\n$scope module top $end\n$var wire 8 d D [7:0] $end\n$var wire 1 a A0 $end\n"
      "$var wire 1 w WR $end\n$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\nb0 d\n0a\n1w\n$end\n";
  const struct {
    const char* Name;
    std::string Body;  // after the head; it ends with the strobe's rising edge and no time after it
    std::string Cycles;
  } Cases[] = {
      {"the edge alone", "#10\nb10100101 d\n0w\n#20\n1w\n", "D A5 "},
      {"A0 and the data change at the edge's time, before it", "#10\nb10100101 d\n1a\n0w\n#20\n0a\nb0 d\n1w\n",
       "C A5 "},
      {"and after it", "#10\nb10100101 d\n1a\n0w\n#20\n1w\n0a\nb0 d\n", "C A5 "},
      {"A0 and the data set at a time between the edges", "#10\n0w\n#15\nb10100101 d\n1a\n#20\nb0 d\n0a\n1w\n",
       "C A5 "},
      {"A0 unknown then, high at the edge's time", "#10\n0w\n#15\nb10100101 d\nxa\n#20\n1a\n1w\n", "D A5 "},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::string Taken;
    TVcdReader Reader({}, [&](const TCapturedCycle& Cycle) { Taken += TraceCycleText(Cycle.Cycle, Cycle.Byte) + " "; });
    const std::string Dump = Head + Case.Body;
    Reader.Feed(Dump.data(), Dump.size());
    EXPECT_EQ(Taken, Case.Cycles) << "before the dump goes on";
    Reader.End();
    EXPECT_EQ(Taken, Case.Cycles) << "at its end";
    EXPECT_EQ(Decode(Dump).Cycles, Case.Cycles) << "in two pieces";
  }
}

// Time stamps of 1 to 20 digits, some with leading zeros: the reader's short way takes up to 15
// digits eight at a time, the words' way the others, and whole or cut they read the same.
TEST(CaptureVcd, TimeStampsOfEveryLength) {
  std::string Dump =
      "$timescale 1 ns $end\n$var wire 8 d D [7:0] $end\n$var wire 1 a A0 $end\n$var wire 1 w WR $end\n"
      "$enddefinitions $end\n#0\n1w\n";
  std::vector<double> Expected;
  std::uint64_t Time = 1;
  for (int Digits = 1; Digits <= 20; ++Digits, Time *= 10) {
    const std::uint64_t Start = Time + std::uint64_t(Digits);
    Dump += "#" + std::string(Digits % 3 ? "" : "00") + std::to_string(Start) + "\n0w\n#" + std::to_string(Start + 1) +
            "\n1w\n";
    Expected.push_back(double(Start + 1) * 1e-9);
  }
  const TDecoded Out = Decode(Dump);
  EXPECT_EQ(Out.Error, "");
  EXPECT_EQ(Out.Seconds, Expected);
}

// A capture's time in words: the largest unit in which it is at least 1, four decimals, and a
// point whatever locale the host set (a host test under de_DE, the viewer's toolkit).
TEST(CaptureTime, UnitsAndAPointInEveryLocale) {
  const struct {
    double Seconds;
    const char* Text;
  } Cases[] = {{2, "t 2.0000 s"},         {1.5e-3, "t 1.5000 ms"}, {1.25e-6, "t 1.2500 us"},
               {550e-9, "t 550.0000 ns"}, {0, "t 0.0000 ns"},      {123456.5, "t 123456.5000 s"}};
  const struct TLocaleBack {
    std::string Before = std::setlocale(LC_ALL, nullptr);
    ~TLocaleBack() { std::setlocale(LC_ALL, Before.c_str()); }
  } Back;
  for (const char* Locale : {"C", "de_DE.UTF-8"}) {
    SCOPED_TRACE(Locale);
    if (std::setlocale(LC_ALL, Locale) == nullptr) {
      GTEST_SKIP() << "no locale " << Locale << " here: tools/scripts/deps.sh test makes it";
    }
    if (std::string(Locale) != "C") {
      ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "not a comma locale";
    }
    for (const auto& Case : Cases) EXPECT_EQ(DescribeCaptureTime(Case.Seconds), Case.Text);
  }
}

class CaptureWaveform : public ::testing::TestWithParam<TWaveformFormat> {
 protected:
  void SetUp() override {
    Folder = std::filesystem::temp_directory_path() / ("quorvane-capture-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder);
  }
  void TearDown() override { std::filesystem::remove_all(Folder); }
  std::filesystem::path Folder;
};

// Random writes and reads drawn as a waveform read back, through our reader or libsigrok's, as
// the same cycles at the times the waveform states: cycle k (from 1) ends at k * P + P / 2.
TEST_P(CaptureWaveform, ReadsBackAsTheSameCyclesAtTheirTimes) {
  std::mt19937 Random(7);
  // 0 a command, 1 a data byte, 2 a data read, 3 a status read
  std::vector<std::pair<int, std::uint8_t>> Cycles(3000);
  for (auto& [Kind, Byte] : Cycles) {
    Kind = Random() % 8 == 0 ? 0 : Random() % 6 == 0 ? 2 + int(Random() % 2) : 1;
    Byte = std::uint8_t(Random());
  }
  for (const long WriteNs : {100L, 30L, 2L}) {
    SCOPED_TRACE(WriteNs);
    const std::string Path = (Folder / "bus").string();
    {
      TOutputFile Out(Path);
      ASSERT_TRUE(Out.Open());
      TWaveformWriter Writer(GetParam(), WriteNs, Out, /*DrawsReads=*/true);
      for (const auto& [Kind, Byte] : Cycles)
        if (IsWrite(TBusCycle(Kind)))
          Writer.Write(TBusCycle(Kind), Byte);
        else
          Writer.Read(TBusCycle(Kind), Byte);
      std::string Why;
      ASSERT_TRUE(Writer.Finish(Why)) << Why;
      ASSERT_TRUE(Out.Commit()) << Out.Reason();
    }
    std::vector<std::pair<int, std::uint8_t>> Read;
    std::vector<double> Seconds;
    const TReplayOutcome Outcome = ReadBusFile(Path, {}, {nullptr, [&](const TCapturedCycle& Cycle) {
                                                            Read.emplace_back(int(Cycle.Cycle), Cycle.Byte);
                                                            Seconds.push_back(Cycle.Seconds);
                                                          }});
    ASSERT_TRUE(Outcome.Ok()) << Outcome.Reason;
    EXPECT_TRUE(Outcome.Capture);
    EXPECT_EQ(Outcome.Counts.CsHigh, 1u) << "the closing strobe";
    ASSERT_EQ(Read.size(), Cycles.size());
    EXPECT_EQ(Outcome.Counts.Reads, std::uint64_t(std::count_if(Cycles.begin(), Cycles.end(),
                                                                [](const auto& Cycle) { return Cycle.first >= 2; })));
    for (std::size_t K = 0; K < Cycles.size(); ++K) {
      ASSERT_EQ(Read[K], Cycles[K]) << K;
      const double Ns = double(K + 1) * double(WriteNs) + double(WriteNs / 2);
      ASSERT_NEAR(Seconds[K] * 1e9, Ns, Ns * 1e-12) << K;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, CaptureWaveform,
                         ::testing::Values(TWaveformFormat::Vcd, TWaveformFormat::SigrokSession),
                         [](const auto& Info) { return Info.param == TWaveformFormat::Vcd ? "Vcd" : "Session"; });

// The kind of a bus file is told by its first bytes, whatever its name: a byte-order mark and
// white space of any length before a dump's first keyword are passed over.
TEST(CaptureDetect, KindByContent) {
  const std::string Spaces(1 << 20, ' ');
  EXPECT_EQ(DetectBusFile("PK\x03\x04rest", false), TBusFileKind::SigrokSession);
  EXPECT_EQ(DetectBusFile(" \r\n\t\v\f$timescale", false), TBusFileKind::Vcd);
  EXPECT_EQ(DetectBusFile(Spaces + "\n$var", false), TBusFileKind::Vcd);
  EXPECT_EQ(DetectBusFile("\xEF\xBB\xBF$date", false), TBusFileKind::Vcd);
  EXPECT_EQ(DetectBusFile("\xEF\xBB\xBF\r\n  $date", false), TBusFileKind::Vcd);
  EXPECT_EQ(DetectBusFile("\xEF\xBB\xBF# comment", false), TBusFileKind::Trace);
  EXPECT_EQ(DetectBusFile("\xEF\xBB$x", false), TBusFileKind::Trace) << "no byte-order mark";
  EXPECT_EQ(DetectBusFile(" \xEF\xBB\xBF$x", false), TBusFileKind::Trace) << "a mark only at the start";
  EXPECT_EQ(DetectBusFile("C 46\n", false), TBusFileKind::Trace);
  EXPECT_EQ(DetectBusFile("P\n$x", false), TBusFileKind::Trace);
  EXPECT_EQ(DetectBusFile(" PK\x03\x04", false), TBusFileKind::Trace);
  EXPECT_EQ(DetectBusFile("PK\x03", true), TBusFileKind::Trace);
  EXPECT_EQ(DetectBusFile("", true), TBusFileKind::Trace);
  EXPECT_EQ(DetectBusFile(Spaces, true), TBusFileKind::Trace);
  EXPECT_EQ(DetectBusFile("; CSV generated by libsigrok", false), TBusFileKind::Csv);
  EXPECT_EQ(DetectBusFile("\xEF\xBB\xBF\n0,1,1", false), TBusFileKind::Csv);
  EXPECT_EQ(DetectBusFile("logic,logic", false), TBusFileKind::Trace) << "captions first: --capture-format csv";
  EXPECT_FALSE(DetectBusFile("PK", false)) << "a zip's start: more is needed";
  EXPECT_FALSE(DetectBusFile("\xEF\xBB", false)) << "a mark's start: more is needed";
  EXPECT_FALSE(DetectBusFile(Spaces + "\n\n", false)) << "white space alone: more is needed";

  // Fed in pieces, one byte at a time: the same answers, and where the telling byte stands.
  TBusFileDetector Detector;
  const std::string Text = "\xEF\xBB\xBF \n\n\t$var";
  for (std::size_t At = 0; At < Text.size(); ++At) {
    const std::size_t Before = Detector.Feed(Text.substr(At, 1));
    EXPECT_EQ(Before, At + 1 < Text.size() - 3 ? 1u : 0u) << At;
  }
  EXPECT_EQ(Detector.Kind(), TBusFileKind::Vcd);
  EXPECT_EQ(Detector.Newlines(), 2u);
}

class CaptureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = std::filesystem::temp_directory_path() / ("quorvane-capture-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder);
  }
  void TearDown() override { std::filesystem::remove_all(Folder); }
  std::string Put(const std::string& Name, const std::string& Bytes) const {
    const std::string Path = (Folder / Name).string();
    std::ofstream(Path, std::ios::binary) << Bytes;
    return Path;
  }
  // A zip of Members (name, bytes), written by our own streaming zip writer.
  std::string Zip(const std::string& Name, const std::vector<std::pair<std::string, std::string>>& Members) const {
    const std::string Path = (Folder / Name).string();
    EXPECT_EQ(WriteZip(Path, Members), "");
    return Path;
  }
  // What ReadBusFile makes of Path: its reason, or the cycles decoded.
  static std::string Read(const std::string& Path, const TCaptureOptions& Options = {}) {
    std::string Cycles;
    const TReplayOutcome Outcome =
        ReadBusFile(Path, Options,
                    {[&](const TTraceLine& Line) {
                       if (Line.IsCycle()) Cycles += TraceCycleText(Line.Cycle, Line.Byte) + " ";
                       return Line.Kind != TTraceLineKind::Malformed;
                     },
                     [&](const TCapturedCycle& Cycle) { Cycles += TraceCycleText(Cycle.Cycle, Cycle.Byte) + " "; }});
    return Outcome.Ok() ? Cycles : Outcome.Reason;
  }
  std::filesystem::path Folder;
};

// Before a dump's first keyword or a trace's first line: a byte-order mark and white space of
// any length, read once and not kept; lines are counted through it.
TEST_F(CaptureFiles, WhiteSpaceAndAByteOrderMarkBeforeTheFirstWord) {
  const std::string Dump =
      "$var wire 8 d D $end\n$var wire 1 a A0 $end\n$var wire 1 w WR $end\n$enddefinitions $end\n"
      "#0 b0 d 0a 1w\n#1 b1000110 d 1a 0w\n#2 1w\n";
  const std::string Blank = std::string(200000, ' ') + "\n" + std::string(300000, '\n') + "\t\r\n";
  const std::string Lines(300000, '\n');  // blank lines, as a trace may have them
  const std::string Mark = "\xEF\xBB\xBF";
  const struct {
    std::string Text;
    std::string Result;
  } Cases[] = {
      {Mark + Dump, "C 46 "},
      {Blank + Dump, "C 46 "},
      {Mark + Blank + Dump, "C 46 "},
      {Mark + Blank + "$var wire 1 ! WR $end\nWR\n", ":300004: expected a declaration"},
      {Mark + "C 46\nD 00\n", "C 46 D 00 "},
      {Lines + "C 46\n", "C 46 "},
      {Mark + Lines + "C 46\nC 4\n", ":300002: expected exactly two hexadecimal digits: 'C 4'"},
      {Blank + "C 46\n", ":1: line longer than 4096 characters"},
      {"\n\n \r \n$var", ":4: the dump ends inside the $var that starts here, before its $end"},
      {"\n\n \r \nC 46", ":3: lines end in CR alone"},
      {std::string(5000, ' ') + "\nC 46\n", ":1: line longer than 4096 characters"},
      {std::string(5000, ' ') + "\n\n$var wire 1 ! WR $end\nWR\n", ":4: expected a declaration"},
      {"PK\x03"
       "C 46\n",
       ":1: expected 'C HH', 'D HH', 'R HH' or 'S HH': 'PK\\x03C 46'"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text.substr(0, 40));
    const std::string Path = Put("bus", Case.Text);
    const std::string Result = Read(Path);
    if (Case.Result.starts_with(':'))
      EXPECT_EQ(Result.rfind(Path + Case.Result, 0), 0u) << Result << " for " << Path + Case.Result;
    else
      EXPECT_EQ(Result, Case.Result);
    // The viewer's way: the same kind, told by reading the file from an offset.
    const int In = ::open(Path.c_str(), O_RDONLY);
    EXPECT_EQ(DetectBusFileAt(In, 0), DetectBusFile(Case.Text, true));
    ::close(In);
  }
}

TEST(CaptureOptionsText, SampleRates) {
  const struct {
    const char* Text;
    std::uint64_t Rate;  // 0: refused
  } Cases[] = {{"24000000", 24000000},
               {"24m", 24000000},
               {"24 MHz", 24000000},
               {" 1.5 kHz ", 1500},
               {"250k", 250000},
               {"100G", MaxCaptureRate},
               {"20 mhz", 20000000},
               {"101G", 0},
               {"0", 0},
               {"", 0},
               {"x", 0},
               {"12 MHzz", 0},
               {"99999999999999999999999", 0}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    std::uint64_t Rate = 0;
    EXPECT_EQ(ParseSampleRate(Case.Text, Rate), Case.Rate != 0);
    if (Case.Rate) {
      EXPECT_EQ(Rate, Case.Rate);
    }
  }
}

// The sigrok suite's CSV, told by its content, and raw binary logic data, when told so, read
// through libsigrok's input modules: the column layout and the channels' names from the head of
// the CSV, the wiring rules as for every capture, and the bounds on what is read before.
TEST_F(CaptureFiles, CsvAndRawBinaryThroughLibsigrok) {
  // 8080 samples of D0...D7, A0, WR, RD: idle, C 46 written, 5A read as data, 00 as status.
  const std::vector<std::string> Rows = {Bits(0) + "0 1 1",    Bits(0x46) + "1 0 1", Bits(0x46) + "1 1 1",
                                         Bits(0x5A) + "1 1 0", Bits(0x5A) + "1 1 1", Bits(0) + "0 1 0",
                                         Bits(0) + "0 1 1"};
  const std::string Names = "D0, D1, D2, D3, D4, D5, D6, D7, A0, WR, RD";
  auto Csv = [&](const std::string& Head, const std::string& Before = "", const std::string& After = "") {
    std::string Text = Head;
    for (std::size_t Row = 0; Row < Rows.size(); ++Row) {
      std::string Line = Before.empty() ? "" : std::to_string(Row * 50) + ",";
      for (const char Level : Rows[Row])
        if (Level != ' ') Line += std::string(1, Level) + ",";
      Line.pop_back();
      Text += Line + After + "\n";
    }
    return Text;
  };
  const std::string Units = "logic,logic,logic,logic,logic,logic,logic,logic,logic,logic,logic\n";
  const std::string Comments =
      "; CSV generated by libsigrok 0.5.2\n; Channels (11/11): " + Names + "\n; Samplerate: 20 MHz\n";
  std::string Binary;
  for (const std::string& Row : Rows) {
    unsigned Word = 0, Bit = 0;
    for (const char Level : Row)
      if (Level != ' ') Word |= unsigned(Level == '1') << Bit++;
    Binary += char(Word & 0xFF);
    Binary += char(Word >> 8);
  }
  const TCaptureOptions Raw = RawElevenPinOptions();
  TCaptureOptions Narrow = Raw;
  Narrow.UnitSize = 1;
  TCaptureOptions ForcedCsv;
  ForcedCsv.Format = TCaptureFormat::Csv;
  TCaptureOptions UnitForCsv;
  UnitForCsv.UnitSize = 2;
  TCaptureOptions RateForVcd;
  RateForVcd.SampleRate = 1000;
  const std::string Cycles = "C 46 R 5A S 00 ";
  const struct {
    const char* Name;
    std::string Text;
    TCaptureOptions Options;
    std::string Result;  // the cycles, or the end of the reason after the file's name
  } Cases[] = {
      {"sigrok's own: units as captions, names from its comment", Csv(Comments + Units), {}, Cycles},
      {"names as captions, a time column and a trigger column",
       Csv("; from sigrok-cli -O csv:time=true:label=channel:trigger=true\nTime,D0,D1,D2,D3,D4,D5,D6,D7,A0,WR,RD,"
           "Trigger\n",
           "time", ",0"),
       {},
       Cycles},
      {"samples only, the names from the comment", Csv("; Channels (11/11): " + Names + "\n"), {}, Cycles},
      {"a comment naming other channels: libsigrok's names",
       Csv("; Channels (2/2): WR, A0\n" + Units),
       {},
       ": neither WR (8080 style) nor E (6800 style) is wired; the capture's channels: #0 logic, #1 logic"},
      {"captions first, told to be CSV", Csv("D0,D1,D2,D3,D4,D5,D6,D7,A0,WR,RD\n"), ForcedCsv, Cycles},
      {"more columns than are read",
       ";\n" + std::string(4999, ',') + "\n",
       {},
       ": its first line has 5000 columns; at most 4096 are read"},
      {"comments past the head's bound",
       "; " + std::string(MaxCsvHead, 'x') + "\n" + Csv(Units),
       {},
       ": no line of captions or samples in its first 65536 bytes"},
      {"comments alone", Comments, {}, ": it holds no line of captions or samples"},
      {"raw binary, two bytes a sample, by index", Binary, Raw, Cycles},
      {"raw binary too narrow for the wiring", Binary, Narrow,
       ": no channel #8 in the capture (it has 8 channels); the capture's channels: #0 0, #1 1"},
      {"a unit size for a CSV", Csv(Comments + Units), UnitForCsv, ": --unit-size is for raw binary captures"},
      {"a sample rate for a VCD", "$var wire 1 w WR $end\n", RateForVcd,
       ": --samplerate is for CSV and raw binary captures; a VCD and a session file state their own time"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Path = Put("capture", Case.Text);
    const std::string Result = Read(Path, Case.Options);
    if (Case.Result.starts_with(':'))
      EXPECT_EQ(Result.rfind(Path + Case.Result, 0), 0u) << Result;
    else
      EXPECT_EQ(Result, Case.Result);
  }
}

// Raw binary logic data read by our own reader, against libsigrok's binary input module given
// the same bytes and options: the same cycles at the same times, the same counts and the same
// wiring errors. Unit sizes 1, 2 and 3, with a sample rate and without; a capture longer than
// the module's buffer; one cut within its last sample (the cut sample is passed over, the
// cycles before it stand); empty ones and one shorter than a sample (no sample: nothing is
// wired, so not even a wiring that the samples cannot drive is refused).
TEST_F(CaptureFiles, RawBinaryReadsAsLibsigrokReadsIt) {
  // Writes (A0, byte) as samples of UnitSize bytes, three a write: set up, WR low, WR high.
  // Unit size 1: D0...D5 in bits 0 to 5 (D6 and D7 wired to bit 5), A0 in bit 6, WR in bit 7;
  // wider: D0...D7 in byte 0, A0, WR and RD in bits 0 to 2 of byte 1, the rest of the sample
  // counting samples, so that no two are alike.
  auto Samples = [](unsigned UnitSize, std::size_t Writes) {
    std::string Bytes;
    for (std::size_t Write = 0; Write < Writes; ++Write) {
      const unsigned A0 = Write % 3 == 0, Byte = unsigned(Write * 37 + 5) & 0xFF;
      for (const unsigned Wr : {1u, 0u, 1u}) {
        const std::size_t Index = Bytes.size() / UnitSize;
        if (UnitSize == 1) {
          const unsigned Low = Byte & 0x3F;
          Bytes += char(Low | A0 << 6 | Wr << 7);
          continue;
        }
        Bytes += char(Byte);
        Bytes += char(A0 | Wr << 1 | 1u << 2 | (Index & 0x1F) << 3);
        for (unsigned Extra = 2; Extra < UnitSize; ++Extra) Bytes += char(Index >> (8 * Extra - 11));
      }
    }
    return Bytes;
  };
  const TCaptureOptions Two = RawElevenPinOptions();
  TCaptureOptions One = Two, Three = Two, Narrow = Two, Unwired = Two;
  One.UnitSize = 1;
  One.Wiring = "D0=#0,D1=#1,D2=#2,D3=#3,D4=#4,D5=#5,D6=#5,D7=#5,A0=#6,WR=#7";
  Three.UnitSize = 3;
  Three.SampleRate = 0;
  Narrow.UnitSize = 1;
  Unwired.Wiring = "";
  const std::string Long = Samples(2, 12000);  // 72000 bytes: more than libsigrok holds back
  const struct {
    const char* Name;
    std::string Bytes;
    TCaptureOptions Options;
    std::uint64_t Writes;
    const char* Why;  // a wiring error's start, after the file's name
  } Cases[] = {
      {"unit size 1", Samples(1, 40), One, 40, ""},
      {"unit size 2", Samples(2, 40), Two, 40, ""},
      {"unit size 3, no sample rate", Samples(3, 40), Three, 40, ""},
      {"more than 64 KiB", Long, Two, 12000, ""},
      {"cut within its last sample", Samples(2, 40) + "\x01", Two, 40, ""},
      {"cut within the last write's last sample", Samples(2, 40).substr(0, 239), Two, 39, ""},
      {"empty", "", Two, 0, ""},
      {"shorter than a sample", "\x01", Two, 0, ""},
      {"empty, with a wiring beyond its samples", "", Narrow, 0, ""},
      {"a wiring beyond its samples", Samples(2, 4), Narrow, 0, "no channel #8 in the capture (it has 8 channels)"},
      {"no wiring: the channels are numbers", Samples(2, 4), Unwired, 0,
       "neither WR (8080 style) nor E (6800 style) is wired; the capture's channels: #0 0, #1 1, #2 2"},
  };
  auto Timed = [](std::string& Text, const TCapturedCycle& Cycle) {
    char Time[32];
    std::snprintf(Time, sizeof Time, "@%.12g ", Cycle.Seconds);
    Text += TraceCycleText(Cycle.Cycle, Cycle.Byte) + Time;
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Path = Put("capture.bin", Case.Bytes);
    const double Rate = double(Case.Options.SampleRate);
    std::string Ours, Theirs;
    std::vector<std::uint64_t> Ends;  // the sample that ends each cycle
    const TReplayOutcome Outcome =
        ReadBusFile(Path, Case.Options, {nullptr, [&](const TCapturedCycle& Cycle) {
                                           Timed(Ours, Cycle);
                                           Ends.push_back(std::uint64_t(std::llround(Cycle.Seconds * Rate)));
                                         }});
    const TCaptureRead Oracle = ReadSigrokInput(
        BinaryInput(Case.Options), [&](const TByteTake& Give) { Give(Case.Bytes.data(), Case.Bytes.size()); }, Path,
        Case.Options, [&](const TCapturedCycle& Cycle) { Timed(Theirs, Cycle); });
    EXPECT_EQ(Ours, Theirs);
    EXPECT_EQ(Outcome.Counts.Summary(), Oracle.Counts.Summary());
    EXPECT_EQ(Outcome.Counts.Writes, Case.Writes);
    EXPECT_EQ(Outcome.Status == TReplayOutcome::BadWiring, Oracle.WiringError);
    EXPECT_EQ(Outcome.Status == TReplayOutcome::BadWiring ? Outcome.Reason : "",
              Oracle.WiringError ? Path + ": " + Oracle.Error : "");
    if (*Case.Why) {
      EXPECT_EQ(Outcome.Reason.rfind(Path + ": " + Case.Why, 0), 0u) << Outcome.Reason;
    }
    if (!Oracle.WiringError) {
      EXPECT_EQ(Oracle.Error, "");
    }

    // In pieces cut anywhere, each write taken as soon as the sample that ends it is whole.
    const unsigned UnitSize = std::max(Case.Options.UnitSize, 1u);
    for (const std::size_t Piece : {std::size_t(1), std::size_t(3), std::size_t(4093)}) {
      std::string Fed;
      std::size_t Taken = 0, Due = 0, Late = 0;  // Due: the cycles whose last sample arrived
      TBinaryReader Reader(Case.Options, [&](const TCapturedCycle& Cycle) {
        Timed(Fed, Cycle);
        ++Taken;
      });
      for (std::size_t At = 0; At < Case.Bytes.size(); At += Piece) {
        const std::size_t Arrived = std::min(At + Piece, Case.Bytes.size());
        Reader.Feed(Case.Bytes.data() + At, Arrived - At);
        while (Due < Ends.size() && (Ends[Due] + 1) * UnitSize <= Arrived) ++Due;
        Late += Rate > 0 && Taken != Due;
      }
      Reader.End();
      EXPECT_EQ(Fed, Ours) << "pieces of " << Piece;
      EXPECT_EQ(Late, 0u) << "pieces of " << Piece;
    }
  }
  // A stream that has not ended (an idle pipe) has the writes of all its whole samples taken.
  TStreamInput Stream({nullptr, [](const TCapturedCycle&) {}});
  Stream.SetOptions(Two);
  const std::string Idle = Samples(2, 1001) + "\x46";
  Stream.Feed(Idle.data(), Idle.size());
  EXPECT_EQ(Stream.Counts().Writes, 1001u);
  EXPECT_EQ(Stream.Word(), "live capture");
}

// A CSV that is cut (a capture stopped mid-line, with or without a newline after it) or holds
// a malformed line stops there, the writes before it kept, the line named by its number in the
// file: libsigrok's reader, which holds its samples until the end, would lose them all. Read as
// a file (quorvane-snap --replay, the library) and as a stream (the viewer), alike.
TEST_F(CaptureFiles, CsvStopsAtAMalformedLineKeepingTheLinesBefore) {
  // D0...D7, A0, WR: idle, then each write a row with WR low and one with it high.
  std::string Head = "; Channels (10/10): D0, D1, D2, D3, D4, D5, D6, D7, A0, WR\n", Rows, Cycles;
  auto Row = [](std::uint8_t Byte, bool Command, bool Wr) {
    std::string Line;
    for (const char Level : Bits(Byte) + (Command ? "1 " : "0 ") + (Wr ? "1" : "0"))
      if (Level != ' ') Line += std::string(1, Level) + ",";
    Line.back() = '\n';
    return Line;
  };
  Rows += Row(0, false, true);
  for (int Write = 0; Write < 6; ++Write) {
    const std::uint8_t Byte = std::uint8_t(0x40 + Write * 7);
    Rows += Row(Byte, Write == 0, false) + Row(Byte, Write == 0, true);
    Cycles += TraceCycleText(Write == 0 ? TBusCycle::Command : TBusCycle::Data, Byte) + " ";
  }
  const std::string Whole = Head + Rows + Row(0, false, true);  // 15 lines, an idle row last
  std::string Bad = Head + Rows;
  Bad.insert(Bad.find("1,1\n") + 4, "0,0,0,0,0,0,0,0,x,1\n");  // line 5, after C 40
  const struct {
    const char* Name;
    std::string Text;
    std::string Cycles, Reason;  // Reason: after "FILE:"
  } Cases[] = {
      {"whole", Whole, Cycles, ""},
      {"whole, without its last newline", Whole.substr(0, Whole.size() - 1), Cycles, ""},
      {"cut mid-line", Whole.substr(0, Whole.size() - 12), Cycles,
       "15: the capture ends inside this line: 5 of 10 columns"},
      {"cut mid-line, a newline added", Whole.substr(0, Whole.size() - 12) + "\n", Cycles,
       "15: the line is cut short: 5 of 10 columns"},
      {"cut, after blank lines", "\n\n" + Whole.substr(0, Whole.size() - 12), Cycles,
       "17: the capture ends inside this line: 5 of 10 columns"},
      {"a bad line in the middle", Bad, "C 40 ", "5: column 9 holds 'x', not a level (0 or 1)"},
      {"an empty column", Head + Row(0, false, true) + "0,1,,0,0,0,0,0,0,1\n" + Rows, "", "3: column 3 is empty"},
  };
  std::mt19937 Random(5);
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Path = Put("capture.csv", Case.Text);
    std::string FromFile;
    const TReplayOutcome Outcome = ReadBusFile(Path, {}, {nullptr, [&](const TCapturedCycle& Cycle) {
                                                            FromFile += TraceCycleText(Cycle.Cycle, Cycle.Byte) + " ";
                                                          }});
    EXPECT_EQ(FromFile, Case.Cycles);
    EXPECT_EQ(Outcome.Reason, Case.Reason.empty() ? "" : Path + ":" + Case.Reason);
    EXPECT_EQ(Outcome.Counts.Writes, std::count(Case.Cycles.begin(), Case.Cycles.end(), ' ') / 2);

    std::string FromStream;
    TStreamInput Stream(
        {nullptr, [&](const TCapturedCycle& Cycle) { FromStream += TraceCycleText(Cycle.Cycle, Cycle.Byte) + " "; }});
    Stream.SetName(Path);
    for (std::size_t At = 0; At < Case.Text.size();) {
      const std::size_t Piece = 1 + Random() % 23;
      Stream.Feed(Case.Text.data() + At, std::min(Piece, Case.Text.size() - At));
      At += Piece;
    }
    Stream.End();
    EXPECT_EQ(FromStream, Case.Cycles);
    EXPECT_EQ(Stream.Stopped() ? Stream.Message() : "", Outcome.Reason);
  }
}

// Session files that libsigrok must not be given, refused with the real cause before it reads
// them (status 3: Unreadable); and the same zip writer's files, Zip64 ones among them, read.
TEST_F(CaptureFiles, SessionFilesAreCheckedBeforeLibsigrokReadsThem) {
  // Samples of D0...D7, A0, WR and CS, two bytes each: idle, then C 46 and D 25.
  auto Samples = [](std::initializer_list<unsigned> Words) {
    std::string Bytes;
    for (const unsigned Word : Words) Bytes += {char(Word & 0xFF), char(Word >> 8)};
    return Bytes;
  };
  const std::string Two = Samples({0x600, 0x146, 0x346, 0x025, 0x225, 0x625});
  auto Metadata = [](const std::string& Device) {
    return "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n" + Device +
           "probe1=D0\nprobe2=D1\nprobe3=D2\nprobe4=D3\nprobe5=D4\nprobe6=D5\nprobe7=D6\nprobe8=D7\nprobe9=A0\n"
           "probe10=WR\nprobe11=CS\n";
  };
  const std::string Good = "total probes=11\nsamplerate=1 MHz\ntotal analog=0\nunitsize=2\n";
  using TMembers = std::vector<std::pair<std::string, std::string>>;
  auto Session = [&](const std::string& Device, const std::string& Data) {
    return TMembers{{"version", "2"}, {"metadata", Metadata(Device)}, {"logic-1-1", Data}};
  };
  TMembers Many = Session(Good, Two);
  for (int Member = 0; Member < 70000; ++Member) Many.emplace_back("padding-" + std::to_string(Member), "");
  const struct {
    const char* What;
    TMembers Members;
    std::string Result;  // the reason after "FILE: ", or the cycles decoded
  } Cases[] = {
      {"ours", Session(Good, Two), "C 46 D 25 "},
      {"more than 65535 members: a Zip64 directory", Many, "C 46 D 25 "},
      {"two billion probes", Session("total probes=2000000000\nunitsize=2\n", Two),
       "line 6 of its metadata: 'total probes=2000000000': at most 4096 channels are read"},
      {"channels beyond the bound in all", Session(Good + "total analog=4090\n", Two),
       "line 10 of its metadata: 'total analog=4090': more than 4096 channels in all"},
      {"a metadata member that inflates to 2 MiB", Session(Good + std::string(2 << 20, '\n'), Two),
       "its metadata member inflates to 2097"},
      {"a version member that inflates to 1 MiB",
       {{"version", std::string(1 << 20, '2')}, {"metadata", Metadata(Good)}},
       "its version member inflates to 1048576 bytes"},
      {"an empty metadata member", {{"version", "2"}, {"metadata", ""}}, "its metadata member is empty"},
      {"no metadata member", {{"version", "2"}, {"logic-1-1", Two}}, "it holds no metadata member"},
      {"unitsize=3 on 2-byte samples", Session("total probes=11\nunitsize=3\n", Two + Samples({0x625})),
       "its member logic-1-1 holds 14 bytes, no whole number of samples of unitsize=3 bytes"},
      {"unitsize=1 with 11 channels", Session("total probes=11\nunitsize=1\n", Two),
       "its metadata's [device 1]: unitsize=1 holds 8 channels, not the 11 logic channels declared"},
      {"no unitsize", Session("total probes=11\n", Two),
       "its metadata's [device 1]: no unitsize for its 11 logic channels"},
      {"a unit size beyond the bound", Session("total probes=11\nunitsize=100000\n", Two),
       "line 7 of its metadata: 'unitsize=100000': a unit size is 1 to 512 bytes"},
      {"no sample rate at all", Session("total probes=11\nsamplerate=0\nunitsize=2\n", Two),
       "line 7 of its metadata: 'samplerate=0': a sample rate is 1 Hz to 100 GHz"},
      {"a sample rate beyond the bound", Session("total probes=11\nsamplerate=5 THz\nunitsize=2\n", Two),
       "line 7 of its metadata: 'samplerate=5 THz': a sample rate is 1 Hz to 100 GHz"},
      {"a probe beyond those declared", Session("total probes=10\nunitsize=2\n", Two),
       "line 18 of its metadata: 'probe11=CS': no such channel among the 10 declared before it"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const std::string Path = Zip("session.sr", Case.Members);
    const std::string Result = Read(Path);
    if (Case.Result.starts_with("C "))
      EXPECT_EQ(Result, Case.Result);
    else
      EXPECT_EQ(Result.rfind(Path + ": " + Case.Result, 0), 0u) << Result;
  }
  // A channel's name from the file reaches a message escaped.
  const std::string Path = Zip("escaped.sr", Session(Good, Two));
  const std::string Renamed = Zip("renamed.sr", {{"version", "2"},
                                                 {"metadata", std::string("[device 1]\ncapturefile=logic-1\n"
                                                                          "total probes=2\nunitsize=1\nprobe1=\x1B[2J\n"
                                                                          "probe2=W\\R\n")},
                                                 {"logic-1-1", "\x01\x02"}});
  const std::string Refused = Read(Renamed);
  EXPECT_NE(Refused.find("the capture's channels: #0 \\x1B[2J, #1 W\\x5CR"), std::string::npos) << Refused;
}

}  // namespace
