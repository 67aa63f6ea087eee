#include "bus/Waveform.h"

#include <libsigrok/libsigrok.h>
#include <zip.h>

#include <cstdio>
#include <memory>
#include <numeric>

namespace {

constexpr const char* WireNames[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "A0", "WR", "CS"};
constexpr char FirstId = 'a';  // the dump's identifier of D0; the other wires follow in order, to 'k'
constexpr std::uint64_t NsPerSecond = 1000000000;
constexpr std::size_t SessionChunk = 4 << 20;  // bytes of samples per logic-1-N member
constexpr std::size_t SampleBytes = 2;         // eleven wires in two bytes, D0 in bit 0
// The members' time in the zip (2026-01-01 00:00 UTC), so that one bus gives one file.
constexpr time_t MemberTime = 1767225600;

// The session file's description of its device, as libsigrok writes and reads it.
std::string SessionMetadata(std::uint64_t Rate) {
  char* RateText = sr_samplerate_string(Rate);
  std::string Text = "[global]\nsigrok version=" + std::string(sr_package_version_string_get()) +
                     "\n\n[device 1]\ncapturefile=logic-1\ntotal probes=11\nsamplerate=" + RateText +
                     "\ntotal analog=0\n";
  g_free(RateText);
  for (std::size_t Wire = 0; Wire < std::size(WireNames); ++Wire)
    Text += "probe" + std::to_string(Wire + 1) + "=" + WireNames[Wire] + "\n";
  return Text + "unitsize=2\n";
}

// The zip of Members (name, bytes) as bytes, made in memory; empty with Why set on failure.
std::string ZipInMemory(const std::vector<std::pair<std::string, std::string_view>>& Members, std::string& Why) {
  zip_error_t Error;
  zip_error_init(&Error);
  auto Fail = [&](const char* What) {
    Why = std::string(What) + ": " + zip_error_strerror(&Error);
    zip_error_fini(&Error);
    return std::string();
  };
  zip_source_t* Memory = zip_source_buffer_create(nullptr, 0, 0, &Error);
  if (!Memory) return Fail("cannot make the zip");
  std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> Keep(Memory, zip_source_free);
  zip_t* Archive = zip_open_from_source(Memory, ZIP_TRUNCATE, &Error);
  if (!Archive) return Fail("cannot make the zip");
  zip_source_keep(Memory);
  for (const auto& [Name, Bytes] : Members) {
    zip_source_t* Member = zip_source_buffer(Archive, Bytes.data(), Bytes.size(), 0);
    const zip_int64_t Index = Member ? zip_file_add(Archive, Name.c_str(), Member, ZIP_FL_ENC_UTF_8) : -1;
    if (Index < 0) {
      if (Member) zip_source_free(Member);
      zip_error_set(&Error, zip_error_code_zip(zip_get_error(Archive)), 0);
      zip_discard(Archive);
      return Fail("cannot add to the zip");
    }
    zip_file_set_mtime(Archive, zip_uint64_t(Index), MemberTime, 0);
  }
  if (zip_close(Archive) != 0) {
    zip_error_set(&Error, zip_error_code_zip(zip_get_error(Archive)), 0);
    zip_discard(Archive);
    return Fail("cannot make the zip");
  }
  zip_stat_t Stat;
  if (zip_source_stat(Memory, &Stat) != 0 || zip_source_open(Memory) != 0) return Fail("cannot read the zip back");
  std::string Bytes(std::size_t(Stat.size), '\0');
  const zip_int64_t Got = zip_source_read(Memory, Bytes.data(), Bytes.size());
  zip_source_close(Memory);
  if (Got != zip_int64_t(Bytes.size())) return Fail("cannot read the zip back");
  zip_error_fini(&Error);
  return Bytes;
}

}  // namespace

std::uint64_t TWaveformWriter::SessionRate(long WriteNs) {
  return NsPerSecond / std::gcd(std::uint64_t(WriteNs / 2), NsPerSecond);
}

TWaveformWriter::TWaveformWriter(TWaveformFormat Format, long WriteNs, TOutputFile& Out)
    : Format_(Format), HalfNs_(std::uint64_t(WriteNs / 2)), Out_(Out), Wires_(1u << WrBit | 1u << CsBit) {
  if (Format_ == TWaveformFormat::SigrokSession) {
    SamplesPerHalf_ = HalfNs_ * SessionRate(WriteNs) / NsPerSecond;
  } else {
    Out_.Printf("$comment\n  Quorvane: the LCD controller's bus, 8080 style. A write at each rising edge of WR\n"
                "  (active low) while CS is low; A0 high for a command byte, low for data; %ld ns a write.\n"
                "$end\n$timescale 1 ns $end\n$scope module lcd_bus $end\n",
                WriteNs);
    for (unsigned Wire = 0; Wire < WireCount; ++Wire)
      Out_.Printf("$var wire 1 %c %s $end\n", FirstId + Wire, WireNames[Wire]);
    Out_.Printf("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
    for (unsigned Wire = 0; Wire < WireCount; ++Wire) Out_.Printf("%u%c\n", (Wires_ >> Wire) & 1, FirstId + Wire);
    Out_.Printf("$end\n");
  }
  Set(Wires_);  // the bus idles for one write time
  Set(Wires_);
}

void TWaveformWriter::Set(std::uint16_t Wires) {
  if (Format_ == TWaveformFormat::SigrokSession) {
    for (std::uint64_t I = 0; I < SamplesPerHalf_; ++I) {
      Samples_.push_back(std::uint8_t(Wires));
      Samples_.push_back(std::uint8_t(Wires >> 8));
    }
  } else if (Wires != Wires_) {
    char Text[24 + 3 * WireCount];
    int Length = std::snprintf(Text, sizeof Text, "#%llu\n", static_cast<unsigned long long>(Time_));
    for (unsigned Wire = 0; Wire < WireCount; ++Wire)
      if (((Wires ^ Wires_) >> Wire) & 1) {
        Text[Length++] = char('0' + ((Wires >> Wire) & 1));
        Text[Length++] = char(FirstId + Wire);
        Text[Length++] = '\n';
      }
    Out_.Write(Text, std::size_t(Length));
  }
  Wires_ = Wires;
  Time_ += HalfNs_;
}

void TWaveformWriter::Write(TBusCycle Cycle, std::uint8_t Byte) {
  const std::uint16_t Wires = std::uint16_t(Byte | (Cycle == TBusCycle::Command ? 1u << A0Bit : 0u));  // CS, WR low
  Set(Wires);
  Set(Wires | 1u << WrBit);
}

bool TWaveformWriter::Finish(std::string& Why) {
  const std::uint16_t Closing = std::uint16_t((Wires_ & ~(1u << WrBit)) | 1u << CsBit);
  Set(Closing);
  Set(Closing | 1u << WrBit);
  if (Format_ == TWaveformFormat::Vcd) {
    Out_.Printf("#%llu\n", static_cast<unsigned long long>(Time_));
    return true;
  }
  const std::string Metadata = SessionMetadata(SessionRate(long(HalfNs_ * 2)));
  std::vector<std::pair<std::string, std::string_view>> Members = {{"version", "2"}, {"metadata", Metadata}};
  const std::string_view All(reinterpret_cast<const char*>(Samples_.data()), Samples_.size());
  static_assert(SessionChunk % SampleBytes == 0);
  for (std::size_t At = 0, Chunk = 1; At < All.size(); At += SessionChunk, ++Chunk)
    Members.emplace_back("logic-1-" + std::to_string(Chunk), All.substr(At, SessionChunk));
  const std::string Zip = ZipInMemory(Members, Why);
  if (Zip.empty()) return false;
  Out_.Write(Zip);
  return true;
}
