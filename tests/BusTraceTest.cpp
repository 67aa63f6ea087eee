// Bus traces read line by line, and replayed into the controller on a headless glass.
#include <algorithm>
#include <string>
#include <vector>

#include "bus/Replayer.h"
#include "core/controller/WholeController.h"
#include "tests/support/LcdFixture.h"
#include "tests/support/TraceLineKind.h"

namespace {

// Lines of every kind, as ParseTraceLine reads them.
const struct TLineCase {
  std::string Line;
  K Kind;
  int Byte;                  // Command, Data, Read and Status
  const char* CommentOrWhy;  // Comment: its text; Malformed: the reason
} LineCases[] = {
    {"C 46", K::Command, 0x46, nullptr},
    {"D C9", K::Data, 0xC9, nullptr},
    {"D c9", K::Data, 0xC9, nullptr},
    {"D 00", K::Data, 0x00, nullptr},
    {"C ff", K::Command, 0xFF, nullptr},
    {"D fF", K::Data, 0xFF, nullptr},
    {"  \tC\t \t42 \t ", K::Command, 0x42, nullptr},
    {"D 9a\r", K::Data, 0x9A, nullptr},
    {"", K::Blank, 0, nullptr},
    {" \t \r", K::Blank, 0, nullptr},
    {"\r", K::Blank, 0, nullptr},
    {"# frame-1", K::Comment, 0, " frame-1"},
    {"  #", K::Comment, 0, ""},
    {"#C 46\r", K::Comment, 0, "C 46"},
    {"c 46", K::Command, 0x46, nullptr},
    {"d 0a", K::Data, 0x0A, nullptr},
    {"R 5A", K::Read, 0x5A, nullptr},
    {" s 00 ", K::Status, 0x00, nullptr},
    {"R5A", K::Malformed, 0, "expected a space after the letter C, D, R or S"},
    {"S 100", K::Malformed, 0, "expected exactly two hexadecimal digits"},
    {"X 46", K::Malformed, 0, "expected 'C HH', 'D HH', 'R HH' or 'S HH'"},
    {"46", K::Malformed, 0, "expected 'C HH', 'D HH', 'R HH' or 'S HH'"},
    {"\xC3\xA9", K::Malformed, 0, "expected 'C HH', 'D HH', 'R HH' or 'S HH'"},
    {"C46", K::Malformed, 0, "expected a space after the letter C, D, R or S"},
    {"D", K::Malformed, 0, "expected a space after the letter C, D, R or S"},
    {"D  ", K::Malformed, 0, "expected a space after the letter C, D, R or S"},
    {"D 4", K::Malformed, 0, "expected exactly two hexadecimal digits"},
    {"D 100", K::Malformed, 0, "expected exactly two hexadecimal digits"},
    {"D 0x46", K::Malformed, 0, "expected exactly two hexadecimal digits"},
    {"D 4G", K::Malformed, 0, "expected exactly two hexadecimal digits"},
    {"D -1", K::Malformed, 0, "expected exactly two hexadecimal digits"},
    {"D 4 6", K::Malformed, 0, "expected exactly two hexadecimal digits"},
    {"C 46 # cursor", K::Malformed, 0, "expected exactly two hexadecimal digits"},
    {"D 46\r\r", K::Malformed, 0, "lines end in CR alone; a trace's lines end in LF or CR LF"},
    {"D \r46", K::Malformed, 0, "lines end in CR alone; a trace's lines end in LF or CR LF"},
};

TEST(ParseTraceLineTest, ReadsEveryKindOfLineAndNamesWhatIsWrong) {
  for (const TLineCase& Case : LineCases) {
    SCOPED_TRACE("line '" + Case.Line + "'");
    const TTraceLine Line = ParseTraceLine(Case.Line);
    EXPECT_EQ(KindOf(Line), Case.Kind);
    if (Line.IsCycle()) {
      EXPECT_EQ(Line.Byte, Case.Byte);
    }
    if (Case.Kind == K::Comment) {
      EXPECT_EQ(Line.Comment, Case.CommentOrWhy);
    }
    if (Case.Kind == K::Malformed) {
      ASSERT_NE(Line.Reason, nullptr);
      EXPECT_STREQ(Line.Reason, Case.CommentOrWhy);
    }
  }
}

// Lines as they arrive, in pieces of any size: numbered from 1, the last one without its
// newline, over-long comments cut, over-long cycles and NUL characters rejected, and nothing
// given after a malformed line.
TEST(TraceSplitterTest, NumbersLinesAndBoundsTheirLength) {
  const std::string LongComment = "#" + std::string(MaxTraceLine * 2, 'x');
  const std::string LongCycle = "D 4" + std::string(MaxTraceLine, ' ') + "6";
  const std::string Good = "C 42\r\n\n" + LongComment + "\nD 01";
  struct TCase {
    std::string Text;
    std::vector<K> Kinds;
    const char* Reason;                            // of the last line, when malformed
    std::size_t CommentLength = MaxTraceLine - 1;  // of a comment's text, when cut
  };
  const TCase Cases[] = {
      {Good, {K::Command, K::Blank, K::Comment, K::Data}, nullptr},
      {"\xEF\xBB\xBF" + Good, {K::Command, K::Blank, K::Comment, K::Data}, nullptr},
      // The mark counts towards the first line's length.
      {"\xEF\xBB\xBF" + LongComment + "\nD 01", {K::Comment, K::Data}, nullptr, MaxTraceLine - 4},
      {"C 42\n" + LongCycle + "\nD 01\n", {K::Command, K::Malformed}, "line longer than 4096 characters"},
      {std::string("D \0"
                   "1\nD 01",
                   7),
       {K::Malformed},
       "a NUL character in the line"},
      {"C 46\rD 00\rD 00\r", {K::Malformed}, "lines end in CR alone; a trace's lines end in LF or CR LF"},
  };
  for (const TCase& Case : Cases) {
    for (std::size_t Piece : {std::size_t(1), std::size_t(3), std::size_t(4097), Case.Text.size()}) {
      SCOPED_TRACE("pieces of " + std::to_string(Piece));
      TTraceSplitter Splitter;
      std::vector<K> Kinds;
      std::string Reason, Comment;
      std::uint64_t Number = 0;
      auto Take = [&](const TTraceLine& Line) {
        Kinds.push_back(KindOf(Line));
        EXPECT_EQ(Splitter.LineNumber(), ++Number);
        if (KindOf(Line) == K::Comment) Comment = Line.Comment;
        if (KindOf(Line) == K::Malformed) Reason = Line.Reason;
      };
      for (std::size_t At = 0; At < Case.Text.size(); At += Piece)
        Splitter.Feed(Case.Text.data() + At, std::min(Piece, Case.Text.size() - At), Take);
      Splitter.End(Take);
      EXPECT_EQ(Kinds, Case.Kinds);
      EXPECT_EQ(Splitter.Stopped(), Case.Reason != nullptr);
      if (Case.Reason) {
        EXPECT_EQ(Reason, Case.Reason);
      }
      if (!Comment.empty()) {
        EXPECT_EQ(Comment, std::string(Case.CommentLength, 'x'));
      }
    }
  }
}

// The splitter reads each line as ParseTraceLine does, whichever way it takes it (a cycle as
// the tools write it goes a shorter way), wherever the pieces end.
TEST(TraceSplitterTest, GivesEachLineAsParseTraceLineReadsIt) {
  for (const TLineCase& Case : LineCases) {
    const std::string Text = "C 46\n" + Case.Line + "\nD 01\n";
    const TTraceLine Alone = ParseTraceLine(Case.Line);
    for (std::size_t Piece : {std::size_t(1), std::size_t(4), std::size_t(5), std::size_t(7), Text.size()}) {
      SCOPED_TRACE("line '" + Case.Line + "' in pieces of " + std::to_string(Piece));
      TTraceSplitter Splitter;
      std::vector<TTraceLine> Lines;
      std::vector<std::string> Reasons, Comments;  // a line's views last only while Take runs
      auto Take = [&](const TTraceLine& Line) {
        Lines.push_back(Line);
        Reasons.push_back(Line.Reason ? DescribeMalformed(Line) : "");
        Comments.emplace_back(Line.Comment);
      };
      for (std::size_t At = 0; At < Text.size(); At += Piece)
        Splitter.Feed(Text.data() + At, std::min(Piece, Text.size() - At), Take);
      Splitter.End(Take);
      ASSERT_EQ(Lines.size(), Case.Kind == K::Malformed ? 2u : 3u);
      EXPECT_EQ(KindOf(Lines[1]), KindOf(Alone));
      EXPECT_EQ(Lines[1].Byte, Alone.Byte);
      EXPECT_EQ(Comments[1], Alone.Comment);
      EXPECT_EQ(Reasons[1], Alone.Reason ? DescribeMalformed(Alone) : "");
      for (std::size_t Index = 0; Index < Lines.size(); ++Index) EXPECT_EQ(Lines[Index].Number, Index + 1);
      if (Lines.size() == 3) {
        EXPECT_EQ(KindOf(Lines[2]), K::Data);
        EXPECT_EQ(Lines[2].Byte, 1);
      }
    }
  }
}

// A line that cannot be a cycle stops the reading as soon as that is known, without waiting
// for a newline that may never come: at a NUL byte, or at the limit of a line's length.
TEST(TraceSplitterTest, StopsAtOnceWithoutWaitingForTheNewline) {
  for (const std::string& Endless :
       {std::string("C 46\nD 4", 9) + std::string(1, '\0'), std::string("C 46\nD ") + std::string(MaxTraceLine, '0')}) {
    TTraceSplitter Splitter;
    std::string Reason;
    auto Take = [&](const TTraceLine& Line) {
      if (KindOf(Line) == K::Malformed) Reason = DescribeMalformed(Line);
    };
    Splitter.Feed(Endless.data(), Endless.size(), Take);
    EXPECT_TRUE(Splitter.Stopped());
    EXPECT_EQ(Splitter.LineNumber(), 2u);
    EXPECT_NE(Reason.find("'D "), std::string::npos) << Reason;
    Splitter.Feed("\nC 42\n", 6, Take);  // nothing after it is given
    EXPECT_EQ(Splitter.LineNumber(), 2u);
  }
}

// Every cycle written as a trace line reads back as the same cycle.
TEST(TraceCycleTextTest, ReadsBackAsTheSameCycle) {
  for (int Byte = 0; Byte < 256; ++Byte)
    for (TBusCycle Cycle : {TBusCycle::Command, TBusCycle::Data, TBusCycle::DataRead, TBusCycle::StatusRead}) {
      const std::string Text = TraceCycleText(Cycle, std::uint8_t(Byte));
      const TTraceLine Line = ParseTraceLine(Text);
      ASSERT_TRUE(Line.IsCycle()) << Text;
      EXPECT_EQ(Line.Cycle, Cycle) << Text;
      EXPECT_EQ(Line.Byte, Byte) << Text;
    }
  EXPECT_EQ(TraceCycleText(TBusCycle::Data, 0xC9), "D C9");
  EXPECT_EQ(TraceCycleText(TBusCycle::StatusRead, 0x0E), "S 0E");
}

class ReplayerTest : public LcdTest {};

// The replayer puts exactly the given cycles on the bus, in order, and counts the commands the
// controller ignores per code; a malformed line puts nothing on the bus.
TEST_F(ReplayerTest, FeedsTheBusAndCountsIgnoredCommands) {
  TBusReplayer Replayer(DriverBus, DriverBus.Next());
  EXPECT_EQ(Replayer.Summary(), "ignored commands: none");
  for (const char* Text :
       {"C 40", "D 30", "# set-up", "C 5c", "", "C 46", "D C9", "D 00", "C 42", "D A5", "C 5C", "D 4", "C 59"})
    Replayer.Feed(ParseTraceLine(Text));
  EXPECT_EQ(Bus.Text(), "C40 D30 C5C C46 DC9 D00 C42 DA5 C5C C59");
  EXPECT_EQ(Replayer.Cycles(), 10u);
  EXPECT_EQ(Replayer.Ignored(), 4u);
  EXPECT_EQ(Replayer.Ignored(0x5C), 2u);
  EXPECT_EQ(Replayer.Ignored(CSRW), 0u);
  EXPECT_TRUE(Replayer.AnyCommand());
  EXPECT_EQ(Replayer.LastCommand(), 0x59);
  EXPECT_EQ(Replayer.Summary(), "ignored commands: 4 (C 40 x1, C 59 x1, C 5C x2) by the program's profile");
  EXPECT_EQ(Controller.CursorAddr, 202);  // row 5, columns 8 to 15 painted

  // Counted as the whole controller obeys (fed to the program's all the same), only the codes
  // outside its table are ignored.
  const TWholeController WholeChip;
  TBusReplayer Whole(DriverBus, WholeChip);
  for (const std::uint8_t Code : {0x40, 0x41, 0x59, 0x5C, 0x4F, 0x60, 0x41}) Whole.Feed(TBusCycle::Command, Code);
  EXPECT_EQ(Whole.Summary(), "ignored commands: 3 (C 41 x2, C 60 x1) by the whole controller");
  Whole.Restart();
  Whole.Feed(TBusCycle::Command, 0x41);
  EXPECT_EQ(Whole.Summary(), "ignored commands: 1 (C 41 x1) by the whole controller");

  Replayer.Restart();
  EXPECT_EQ(Replayer.Cycles(), 0u);
  EXPECT_EQ(Replayer.Ignored(0x5C), 0u);
  EXPECT_FALSE(Replayer.AnyCommand());
}

}  // namespace
