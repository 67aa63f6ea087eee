// Input that arrives while the program runs: a file descriptor (standard input, a pipe, a
// file) read on the event loop whenever it has something, never blocking the window.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/Forms.h"

class TInputPipe : public TComponent {
 public:
  // Watches Descriptor, which stays open until Close or the end of input. Nothing is read
  // before the event loop runs.
  TInputPipe(std::string Name, int Descriptor);
  ~TInputPipe() override;

  // Called with each piece read, in order.
  std::function<void(const char* Bytes, std::size_t Count)> OnData;
  // Called once at the end of input; Error is empty, or says why reading failed.
  std::function<void(const std::string& Error)> OnEnd;

  // Stops reading and closes the descriptor; a writer on the other end of a pipe then
  // learns that nobody listens.
  void Close();
  bool Open() const;

 private:
  void ReadSome();
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};
