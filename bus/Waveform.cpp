/*
 * Draws a stream of bus cycles as a logic capture, either a VCD text or a sigrok session, which is
 * a zip of metadata and raw samples. Each cycle becomes two calls of Set, one per half of the
 * write time, and Set either prints the wires that changed or repeats the levels as samples.
 * Samples gather in a buffer that FlushSamples cuts into numbered zip members, deflated as they
 * go, so the archive is written forward only. Finish has to come last: it closes the bus and, for
 * a session, writes the zip's directory.
 */
#include "bus/Waveform.h"

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <numeric>

#include "bus/SigrokSession.h"

namespace {

// Indexed by the wire's bit in a sample, so the order has to agree with A0Bit, WrBit, CsBit and
// RdBit. RD stands last because a bus without reads drops it by a smaller wire count.
constexpr const char* WireNames[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "A0", "WR", "CS", "RD"};
constexpr char FirstId = 'a';  // the dump's identifier of D0; the other wires follow in order, to 'l'
constexpr std::uint64_t NsPerSecond = 1000000000;
constexpr std::size_t SessionChunk = 64 << 20;  // bytes of samples per logic-1-N member
constexpr std::size_t SampleBytes = 2;          // twelve wires in two bytes, D0 in bit 0
// The members' time in the zip is 2026-01-01 00:00, so that one bus gives one file.

// The session file's description of its device, as libsigrok writes and reads it.
std::string SessionMetadata(std::uint64_t Rate, unsigned Wires) {
  std::string Text = "[global]\nsigrok version=" + SigrokVersion() +
                     "\n\n[device 1]\ncapturefile=logic-1\ntotal probes=" + std::to_string(Wires) +
                     "\nsamplerate=" + SigrokRateText(Rate) + "\ntotal analog=0\n";
  for (std::size_t Wire = 0; Wire < Wires; ++Wire)
    Text += "probe" + std::to_string(Wire + 1) + "=" + WireNames[Wire] + "\n";
  return Text + "unitsize=2\n";
}

// Little-endian fields of a zip's records.
struct TRecord {
  std::string Bytes;
  TRecord& U16(std::uint64_t Value) { return Put(Value, 2); }
  TRecord& U32(std::uint64_t Value) { return Put(Value, 4); }
  TRecord& U64(std::uint64_t Value) { return Put(Value, 8); }
  // Appends the low Size bytes, lowest first, and drops higher ones: U32(0x04034b50) gives 50 4B
  // 03 04. Returns the record so that calls chain in the order of the zip's fields.
  TRecord& Put(std::uint64_t Value, int Size) {
    for (int Byte = 0; Byte < Size; ++Byte) Bytes += char((Value >> (8 * Byte)) & 0xFF);
    return *this;
  }
};

constexpr std::uint32_t Max32 = 0xFFFFFFFF;
constexpr std::uint16_t Flags = 0x0808;  // sizes in a data descriptor; names in UTF-8
constexpr std::uint16_t Deflated = 8;
constexpr std::uint16_t DosTime = 0;                                // 00:00
constexpr std::uint16_t DosDate = (2026 - 1980) << 9 | 1 << 5 | 1;  // MemberTime: 2026-01-01
constexpr std::size_t SampleBuffer = 1 << 18;                       // bytes of samples gathered before deflating

}  // namespace

// Ready means that Stream holds zlib state still to be released. It stays true after a member
// ends, so Begin releases the old state before starting the next. Crc, Size and Compressed
// describe the current member only.
struct TZipStream::TDeflater {
  z_stream Stream{};
  bool Ready = false;
  std::uint32_t Crc = 0;
  std::uint64_t Size = 0, Compressed = 0;
  std::vector<unsigned char> Out = std::vector<unsigned char>(1 << 16);
};

TZipStream::TZipStream(TOutputFile& Out) : Out_(Out), Deflater_(std::make_unique<TDeflater>()) {}

// Releases zlib's state only. An open member is not closed and no directory is written; that takes
// Finish.
TZipStream::~TZipStream() {
  if (Deflater_->Ready) deflateEnd(&Deflater_->Stream);
}

// Every byte of the archive has to pass here, since the offsets in the directory are taken from
// Written_.
void TZipStream::Put(const void* Bytes, std::size_t Count) {
  Out_.Write(Bytes, Count);
  Written_ += Count;
}

void TZipStream::Begin(const std::string& Name) {
  End();
  TDeflater& D = *Deflater_;
  if (D.Ready) deflateEnd(&D.Stream);
  D.Stream = z_stream{};
  // Negative window bits make zlib emit a raw deflate stream, as zip members need, without its own
  // header and checksum.
  D.Ready = deflateInit2(&D.Stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  if (!D.Ready && Failure_.empty()) Failure_ = "cannot start deflating";
  D.Crc = std::uint32_t(crc32(0, nullptr, 0));
  D.Size = D.Compressed = 0;
  // Written_ is still the offset of the local header here, so the entry has to be added before the
  // header is put.
  Entries_.push_back({Name, 0, 0, 0, Written_});
  TRecord Local;
  // CRC and both sizes are zero because they are not known yet; End writes them in the descriptor
  // after the data.
  Local.U32(0x04034b50).U16(20).U16(Flags).U16(Deflated).U16(DosTime).U16(DosDate).U32(0).U32(0).U32(0);
  Local.U16(Name.size()).U16(0);
  Put(Local.Bytes.data(), Local.Bytes.size());
  Put(Name.data(), Name.size());
  Open_ = true;
}

void TZipStream::Deflate(const void* Bytes, std::size_t Count, bool Last) {
  TDeflater& D = *Deflater_;
  if (!D.Ready) return;
  // The closing call passes a null pointer, for which crc32 returns its initial value, so without
  // this test the member's CRC would be lost.
  if (Count > 0) D.Crc = std::uint32_t(crc32(D.Crc, static_cast<const Bytef*>(Bytes), uInt(Count)));
  D.Size += Count;
  D.Stream.next_in = static_cast<Bytef*>(const_cast<void*>(Bytes));
  D.Stream.avail_in = uInt(Count);
  for (;;) {
    D.Stream.next_out = D.Out.data();
    D.Stream.avail_out = uInt(D.Out.size());
    const int Code = deflate(&D.Stream, Last ? Z_FINISH : Z_NO_FLUSH);
    const std::size_t Made = D.Out.size() - D.Stream.avail_out;
    Put(D.Out.data(), Made);
    D.Compressed += Made;
    if (Code == Z_STREAM_ERROR) {
      if (Failure_.empty()) Failure_ = "deflating failed";
      return;
    }
    // Room left in Out shows that zlib has no more output waiting for this input. A buffer filled
    // exactly needs another round, and the last call goes on until the stream's end is out.
    if (Last ? Code == Z_STREAM_END : D.Stream.avail_in == 0 && D.Stream.avail_out != 0) return;
  }
}

void TZipStream::Add(const void* Bytes, std::size_t Count) {
  // In pieces that zlib's 32-bit counts hold.
  constexpr std::size_t Piece = 1 << 30;
  for (auto* At = static_cast<const char*>(Bytes); Count > 0;) {
    const std::size_t Now = std::min(Count, Piece);
    Deflate(At, Now, false);
    At += Now;
    Count -= Now;
  }
}

// Does nothing when no member is open, so Begin and Finish can both call it. The final Deflate has
// to run before the totals are copied, as it still adds compressed bytes.
void TZipStream::End() {
  if (!Open_) return;
  Open_ = false;
  Deflate(nullptr, 0, true);
  TEntry& Entry = Entries_.back();
  Entry.Crc = Deflater_->Crc;
  Entry.Size = Deflater_->Size;
  Entry.Compressed = Deflater_->Compressed;
  // The descriptor below holds 32-bit sizes. The member is still written, and Finish reports the
  // failure.
  if ((Entry.Size > Max32 || Entry.Compressed > Max32) && Failure_.empty())
    Failure_ = "the member " + Entry.Name + " passed 4 GiB";
  TRecord Descriptor;
  Descriptor.U32(0x08074b50).U32(Entry.Crc).U32(Entry.Compressed).U32(Entry.Size);
  Put(Descriptor.Bytes.data(), Descriptor.Bytes.size());
}

bool TZipStream::Finish(std::string& Why) {
  End();
  const std::uint64_t Start = Written_;
  for (const TEntry& Entry : Entries_) {
    // An offset that does not fit 32 bits is given as Max32, with the real one in a zip64 extra
    // field after the name: 2 bytes of tag, 2 of length and 8 of offset make the 12 declared.
    const bool Far = Entry.Offset >= Max32;
    TRecord Central;
    Central.U32(0x02014b50).U16(Far ? 45 : 20).U16(Far ? 45 : 20).U16(Flags).U16(Deflated).U16(DosTime);
    Central.U16(DosDate).U32(Entry.Crc).U32(Entry.Compressed).U32(Entry.Size).U16(Entry.Name.size());
    Central.U16(Far ? 12 : 0).U16(0).U16(0).U16(0).U32(0).U32(Far ? Max32 : Entry.Offset);
    Put(Central.Bytes.data(), Central.Bytes.size());
    Put(Entry.Name.data(), Entry.Name.size());
    if (Far) {
      TRecord Extra;
      Extra.U16(1).U16(8).U64(Entry.Offset);
      Put(Extra.Bytes.data(), Extra.Bytes.size());
    }
  }
  const std::uint64_t Size = Written_ - Start, Count = Entries_.size();
  const bool Large = Count >= 0xFFFF || Start >= Max32 || Size >= Max32;
  if (Large) {
    const std::uint64_t At = Written_;
    TRecord End64;
    // The 44 is the zip64 record's 56 bytes less its signature and this length field. The locator
    // on the next line points back to At, where the record starts.
    End64.U32(0x06064b50).U64(44).U16(45).U16(45).U32(0).U32(0).U64(Count).U64(Count).U64(Size).U64(Start);
    End64.U32(0x07064b50).U32(0).U64(At).U32(1);
    Put(End64.Bytes.data(), End64.Bytes.size());
  }
  TRecord End;
  End.U32(0x06054b50).U16(0).U16(0).U16(Large ? 0xFFFF : Count).U16(Large ? 0xFFFF : Count);
  End.U32(Large ? Max32 : Size).U32(Large ? Max32 : Start).U16(0);
  Put(End.Bytes.data(), End.Bytes.size());
  Why = Failure_;
  return Failure_.empty();
}

// The rate whose sample period is the greatest common divisor of half a write and one second, so a
// half is a whole number of samples. For 140 ns, the half is 70, the divisor 10 and the rate 100
// MHz, which makes 7 samples a half.
std::uint64_t TWaveformWriter::SessionRate(long WriteNs) {
  return NsPerSecond / std::gcd(std::uint64_t(WriteNs / 2), NsPerSecond);
}

TWaveformWriter::TWaveformWriter(TWaveformFormat Format, long WriteNs, TOutputFile& Out, bool DrawsReads)
    : WireCount_(DrawsReads ? MaxWires : MaxWires - 1),
      RdHigh_(DrawsReads ? std::uint16_t(1u << RdBit) : std::uint16_t(0)),
      Format_(Format),
      HalfNs_(std::uint64_t(WriteNs / 2)),
      Out_(Out),
      Wires_(std::uint16_t(1u << WrBit | 1u << CsBit | RdHigh_)) {
  if (Format_ == TWaveformFormat::SigrokSession) {
    SamplesPerHalf_ = HalfNs_ * SessionRate(WriteNs) / NsPerSecond;
    Zip_ = std::make_unique<TZipStream>(Out_);
    Zip_->Begin("version");
    Zip_->Add("2");
    Zip_->Begin("metadata");
    Zip_->Add(SessionMetadata(SessionRate(WriteNs), WireCount_));
  } else {
    Out_.Printf(
        "$comment\n  Quorvane: the LCD controller's bus, 8080 style. A write at each rising edge of WR\n"
        "  (active low) while CS is low; A0 high for a command byte, low for data; %ld ns a %s.\n",
        WriteNs, RdHigh_ ? "cycle" : "write");
    if (RdHigh_)
      Out_.Printf(
          "  A read at each rising edge of RD (active low); A0 high for a data read, low for a\n"
          "  status read; D0...D7 the byte the board read.\n");
    Out_.Printf("$end\n$timescale 1 ns $end\n$scope module lcd_bus $end\n");
    for (unsigned Wire = 0; Wire < WireCount_; ++Wire)
      Out_.Printf("$var wire 1 %c %s $end\n", FirstId + Wire, WireNames[Wire]);
    Out_.Printf("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
    // These levels have to be those in Wires_, because Set prints only differences from it.
    for (unsigned Wire = 0; Wire < WireCount_; ++Wire) Out_.Printf("%u%c\n", (Wires_ >> Wire) & 1, FirstId + Wire);
    Out_.Printf("$end\n");
  }
  Set(Wires_);  // the bus idles for one write time
  Set(Wires_);
}

// Holds Wires for half a write time from Time_. In a VCD unchanged levels print nothing and only
// the time moves on.
void TWaveformWriter::Set(std::uint16_t Wires) {
  if (Format_ == TWaveformFormat::SigrokSession) {
    for (std::uint64_t Left = SamplesPerHalf_; Left > 0;) {
      // At least one sample always fits, as the buffer is flushed below whenever it could not take
      // another; otherwise Now would be 0 and the loop would not end.
      const std::uint64_t Now = std::min<std::uint64_t>(Left, (SampleBuffer - Samples_.size()) / SampleBytes);
      for (std::uint64_t I = 0; I < Now; ++I) {
        Samples_.push_back(std::uint8_t(Wires));
        Samples_.push_back(std::uint8_t(Wires >> 8));
      }
      Left -= Now;
      if (Samples_.size() + SampleBytes > SampleBuffer) FlushSamples();
    }
  } else if (Wires != Wires_) {
    // The time line takes at most 22 characters and a terminator (20 digits, # and a newline),
    // each wire 3 more.
    char Text[24 + 3 * MaxWires];
    int Length = std::snprintf(Text, sizeof Text, "#%llu\n", static_cast<unsigned long long>(Time_));
    for (unsigned Wire = 0; Wire < WireCount_; ++Wire)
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

// Data and A0 change as WR falls and hold through its rise half a write later. With 100 ns a
// write, a first command 0x2C prints #100 with 1c, 1d, 1f, 1i, 0j and 0k, then #150 with 1j.
void TWaveformWriter::Write(TBusCycle Cycle, std::uint8_t Byte) {
  const std::uint16_t Wires =
      std::uint16_t(RdHigh_ | Byte | (Cycle == TBusCycle::Command ? 1u << A0Bit : 0u));  // CS, WR low
  Set(Wires);
  Set(Wires | 1u << WrBit);
}

void TWaveformWriter::Read(TBusCycle Cycle, std::uint8_t Byte) {
  if (!RdHigh_) return;  // a bus without RD
  const std::uint16_t Wires =
      std::uint16_t(1u << WrBit | Byte | (Cycle == TBusCycle::StatusRead ? 0u : 1u << A0Bit));  // CS, RD low
  Set(Wires);
  Set(Wires | 1u << RdBit);
}

bool TWaveformWriter::Finish(std::string& Why) {
  // CS goes high as WR falls, so the last rising edge of WR finds CS high and counts as no write.
  const std::uint16_t Closing = std::uint16_t((Wires_ & ~(1u << WrBit)) | 1u << CsBit);
  Set(Closing);
  Set(Closing | 1u << WrBit);
  if (Format_ == TWaveformFormat::Vcd) {
    // A closing time gives the last levels their duration, since a VCD otherwise ends at its last
    // change.
    Out_.Printf("#%llu\n", static_cast<unsigned long long>(Time_));
    return true;
  }
  FlushSamples();
  if (SigrokVersion().empty()) {
    Why = "this build writes session files only with libsigrok: write a VCD and convert it with sigrok-cli";
    return false;
  }
  return Zip_->Finish(Why);
}

void TWaveformWriter::FlushSamples() {
  static_assert(SessionChunk % SampleBytes == 0 && SampleBuffer % SampleBytes == 0);
  for (std::size_t At = 0; At < Samples_.size();) {
    // A member is begun only when there are bytes for it, so none is empty; Begin also ends the
    // one before. Both sizes are multiples of a sample, so no sample is split between members.
    if (Members_ == 0 || MemberBytes_ == SessionChunk) {
      Zip_->Begin("logic-1-" + std::to_string(++Members_));
      MemberBytes_ = 0;
    }
    const std::size_t Now = std::min<std::size_t>(Samples_.size() - At, SessionChunk - MemberBytes_);
    Zip_->Add(Samples_.data() + At, Now);
    MemberBytes_ += Now;
    At += Now;
  }
  Samples_.clear();
}
