// The controller's bus: the one seam between a driver and a controller. Every byte that a
// driver writes to the chip, and every byte it reads from it, crosses here; a tap listens in.
#pragma once

#include <cstdint>

// A cycle on the bus: a write with A0 on the command side or on the data side, or a read with
// A0 on the command side (a data read) or on the data side (a status read).
enum class TBusCycle : std::uint8_t { Command, Data, DataRead, StatusRead };
constexpr bool IsWrite(TBusCycle Cycle) { return Cycle == TBusCycle::Command || Cycle == TBusCycle::Data; }
constexpr bool IsRead(TBusCycle Cycle) { return Cycle == TBusCycle::DataRead || Cycle == TBusCycle::StatusRead; }

// The bus as a driver sees it: a command byte, a data byte, a data read, a status read.
class TBus {
 public:
  virtual void Command(std::uint8_t Code) = 0;
  virtual void Data(std::uint8_t Byte) = 0;
  virtual std::uint8_t ReadData() = 0;
  virtual std::uint8_t ReadStatus() = 0;

  // One write cycle of either kind.
  void Write(TBusCycle Cycle, std::uint8_t Byte) {
    if (Cycle == TBusCycle::Command)
      Command(Byte);
    else
      Data(Byte);
  }
  // One read cycle of either kind: the byte it gives.
  std::uint8_t Read(TBusCycle Cycle) { return Cycle == TBusCycle::StatusRead ? ReadStatus() : ReadData(); }

 protected:
  ~TBus() = default;
};

// Hears every cycle that crosses a tapped bus, in order: a write before the bus behind the tap
// takes it, a read with the byte that bus gave.
class TBusListener {
 public:
  virtual void Heard(TBusCycle Cycle, std::uint8_t Byte) = 0;

 protected:
  ~TBusListener() = default;
};

// A bus in front of another (a controller): passes each byte written to its listener, if any,
// and on; tells its listener of each byte read from the bus behind it.
// TNext is the bus behind it; naming its own type lets the passing-on inline.
template <class TNext>
class TBusTap final : public TBus {
 public:
  explicit TBusTap(TNext& Next) : Next_(Next) {}

  TNext& Next() const { return Next_; }
  TBusListener* Listener() const { return Listener_; }
  void Listen(TBusListener* Listener) { Listener_ = Listener; }

  void Command(std::uint8_t Code) override {
    if (Listener_) Tell(TBusCycle::Command, Code);
    Next_.Command(Code);
  }
  void Data(std::uint8_t Byte) override {
    if (Listener_) Tell(TBusCycle::Data, Byte);
    Next_.Data(Byte);
  }
  std::uint8_t ReadData() override {
    const std::uint8_t Byte = Next_.ReadData();
    if (Listener_) Tell(TBusCycle::DataRead, Byte);
    return Byte;
  }
  std::uint8_t ReadStatus() override {
    const std::uint8_t Byte = Next_.ReadStatus();
    if (Listener_) Tell(TBusCycle::StatusRead, Byte);
    return Byte;
  }

 private:
  // Out of line: a listener is whatever a tool records with (a trace, a waveform, a session
  // file's zip), and a driver's flattened hot path must not take all of it inline.
  [[gnu::noinline]] void Tell(TBusCycle Cycle, std::uint8_t Byte) { Listener_->Heard(Cycle, Byte); }

  TNext& Next_;
  TBusListener* Listener_ = nullptr;
};

// Listens on a tap for as long as it lives; the listener from before is back afterwards.
template <class TNext>
class TListening {
 public:
  TListening(TBusTap<TNext>& Tap, TBusListener& Listener) : Tap_(Tap), Before_(Tap.Listener()) {
    Tap.Listen(&Listener);
  }
  ~TListening() { Tap_.Listen(Before_); }
  TListening(const TListening&) = delete;
  TListening& operator=(const TListening&) = delete;

 private:
  TBusTap<TNext>& Tap_;
  TBusListener* Before_;
};
