#include "io/Png.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include "io/OutputFile.h"
#include "io/SysUtils.h"

// libpng reports a failure by jumping back to the setjmp of the call that met it. Every call
// that may fail is therefore made from a function that sets its own jump point and holds
// nothing with a destructor: the structures, the file and the buffers belong to its caller,
// which frees them whichever way the call ends.

namespace {

constexpr int DotsPerMetre = 3937;  // 100 dots per inch: a QImage's default where no screen is known
constexpr int SignatureSize = 8;    // bytes of the signature every PNG file starts with
constexpr const char* CutShort = "the file is cut short";

// Where a failed libpng call left its reason, and the system's error number when reading failed.
struct TPngErrors {
  char Message[160] = "";
  int ReadCode = 0;
};

[[noreturn]] void OnError(png_structp Png, png_const_charp Text) {
  auto* Errors = static_cast<TPngErrors*>(png_get_error_ptr(Png));
  std::snprintf(Errors->Message, sizeof Errors->Message, "%s", Text);
  png_longjmp(Png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// --- Writing ---

void Append(png_structp Png, png_bytep Data, std::size_t Size) {
  bool Appended = true;
  try {
    static_cast<std::string*>(png_get_io_ptr(Png))->append(reinterpret_cast<const char*>(Data), Size);
  } catch (const std::bad_alloc&) {
    Appended = false;
  }
  if (!Appended) png_error(Png, "out of memory");
}

void Flush(png_structp) {}

// libpng's writing structures, freed with it.
class TPngEncoder {
 public:
  explicit TPngEncoder(std::string* Out)
      : Png(png_create_write_struct(PNG_LIBPNG_VER_STRING, &Errors, OnError, OnWarning)),
        Info(Png ? png_create_info_struct(Png) : nullptr) {
    if (Png) png_set_write_fn(Png, Out, Append, Flush);
  }
  ~TPngEncoder() { png_destroy_write_struct(&Png, &Info); }
  TPngEncoder(const TPngEncoder&) = delete;
  TPngEncoder& operator=(const TPngEncoder&) = delete;

  TPngErrors Errors;
  png_structp Png;
  png_infop Info;
};

// Writes the signature and the chunks before the pixels: 8-bit RGB, pHYs.
bool WriteHeader(png_structp Png, png_infop Info, int Width, int Height) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_set_IHDR(Png, Info, png_uint_32(Width), png_uint_32(Height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(Png, Info, DotsPerMetre, DotsPerMetre, PNG_RESOLUTION_METER);
  png_write_info(Png, Info);
  return true;
}

// Writes the pixels row by row through Row (3 bytes a pixel), then the end of the file.
bool WriteRows(png_structp Png, png_infop Info, const std::uint32_t* Pixels, int Width, int Height, int Stride,
               png_bytep Row) {
  if (setjmp(png_jmpbuf(Png))) return false;
  for (int Y = 0; Y < Height; ++Y) {
    const std::uint32_t* From = Pixels + std::ptrdiff_t(Y) * Stride;
    for (int X = 0; X < Width; ++X) {
      Row[3 * X] = png_byte(From[X] >> 16);
      Row[3 * X + 1] = png_byte(From[X] >> 8);
      Row[3 * X + 2] = png_byte(From[X]);
    }
    png_write_row(Png, Row);
  }
  png_write_end(Png, Info);
  return true;
}

// --- Reading ---

struct TCloseFile {
  void operator()(std::FILE* File) const { std::fclose(File); }
};
using TFile = std::unique_ptr<std::FILE, TCloseFile>;

// Opens the file Path for reading without waiting on a named pipe; a folder is refused.
TFile OpenFile(const std::string& Path, std::string& Reason) {
  const int Handle = OpenForReading(Path.c_str());
  if (Handle < 0) {
    Reason = EInOutError::MessageFor(errno);
    return nullptr;
  }
  struct stat Status;
  std::FILE* File = nullptr;
  if (::fstat(Handle, &Status) != 0)
    Reason = EInOutError::MessageFor(errno);
  else if (S_ISDIR(Status.st_mode))
    Reason = "Is a directory";
  else if (!(File = ::fdopen(Handle, "rb")))
    Reason = EInOutError::MessageFor(errno);
  if (!File) ::close(Handle);
  return TFile(File);
}

// True when the file starts with the PNG signature.
bool HasSignature(std::FILE* File) {
  png_byte Signature[SignatureSize];
  return std::fread(Signature, 1, SignatureSize, File) == SignatureSize &&
         png_sig_cmp(Signature, 0, SignatureSize) == 0;
}

void ReadBytes(png_structp Png, png_bytep Data, std::size_t Size) {
  auto* File = static_cast<std::FILE*>(png_get_io_ptr(Png));
  if (std::fread(Data, 1, Size, File) == Size) return;
  if (std::ferror(File)) {
    static_cast<TPngErrors*>(png_get_error_ptr(Png))->ReadCode = errno;
    png_error(Png, "read error");
  }
  png_error(Png, CutShort);
}

// libpng's reading structures over an open file past its signature, freed with it.
class TPngDecoder {
 public:
  explicit TPngDecoder(std::FILE* File)
      : Png(png_create_read_struct(PNG_LIBPNG_VER_STRING, &Errors, OnError, OnWarning)),
        Info(Png ? png_create_info_struct(Png) : nullptr) {
    if (!Png) return;
    png_set_read_fn(Png, File, ReadBytes);
    png_set_sig_bytes(Png, SignatureSize);
  }
  ~TPngDecoder() { png_destroy_read_struct(&Png, &Info, nullptr); }
  TPngDecoder(const TPngDecoder&) = delete;
  TPngDecoder& operator=(const TPngDecoder&) = delete;

  // Why the last call failed.
  std::string Reason() const {
    return Errors.ReadCode ? EInOutError::MessageFor(Errors.ReadCode) : std::string(Errors.Message);
  }

  TPngErrors Errors;
  png_structp Png;
  png_infop Info;
};

// Reads the chunks up to the pixel data, the header among them.
bool ReadHeader(png_structp Png, png_infop Info) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_read_info(Png, Info);
  return true;
}

// Decodes the pixels into Rows, each 4 bytes a pixel in the order red, green, blue, alpha.
bool ReadRows(png_structp Png, png_infop Info, png_bytepp Rows) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_set_expand(Png);  // palette to colours, grey to 8 bits, tRNS to alpha
  png_set_scale_16(Png);
  png_set_gray_to_rgb(Png);
  png_set_add_alpha(Png, 0xFF, PNG_FILLER_AFTER);  // opaque where the file has no alpha
  png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
  if (png_get_rowbytes(Png, Info) != 4 * std::size_t(png_get_image_width(Png, Info)))
    png_error(Png, "unexpected row layout");
  png_read_image(Png, Rows);
  return true;
}

// Turns red, green, blue, alpha bytes into 0xAARRGGBB words, in place.
void BytesToWords(std::vector<std::uint32_t>& Pixels) {
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Pixels.data());
  for (std::size_t I = 0; I < Pixels.size(); ++I) {
    const unsigned char* P = Bytes + 4 * I;
    Pixels[I] = std::uint32_t(P[3]) << 24 | std::uint32_t(P[0]) << 16 | std::uint32_t(P[1]) << 8 | P[2];
  }
}

}  // namespace

std::string EncodePng(const std::uint32_t* Pixels, int Width, int Height, int Stride, std::string& Reason) {
  if (Width < 1 || Height < 1) {
    Reason = "the picture has no pixels";
    return {};
  }
  std::string Out;
  TPngEncoder Encoder(&Out);
  if (!Encoder.Info) {
    Reason = "out of memory";
    return {};
  }
  if (WriteHeader(Encoder.Png, Encoder.Info, Width, Height)) {
    std::vector<png_byte> Row(3 * std::size_t(Width));
    if (WriteRows(Encoder.Png, Encoder.Info, Pixels, Width, Height, Stride, Row.data())) return Out;
  }
  Reason = Encoder.Errors.Message;
  return {};
}

bool WritePngFile(const std::uint32_t* Pixels, int Width, int Height, int Stride, const std::string& Path,
                  std::string& Reason) {
  std::string Why;
  const std::string Png = EncodePng(Pixels, Width, Height, Stride, Why);
  if (Png.empty()) {
    Reason = "cannot encode the picture: " + Why;
    return false;
  }
  TOutputFile File(Path);
  if (File.Open()) File.Write(Png.data(), Png.size());
  if (!File.Commit()) {
    Reason = "cannot write " + File.Name() + ": " + File.Reason();
    return false;
  }
  return true;
}

TPngRead ReadPng(const std::string& Path, int Width, int Height) {
  TPngRead Result;
  const TFile File = OpenFile(Path, Result.Reason);
  if (!File) return Result;
  if (!HasSignature(File.get())) {
    Result.Reason = "not a PNG picture";
    return Result;
  }
  TPngDecoder Decoder(File.get());
  if (!Decoder.Info) {
    Result.Reason = "out of memory";
    return Result;
  }
  if (!ReadHeader(Decoder.Png, Decoder.Info)) {
    Result.Reason = Decoder.Reason();
    return Result;
  }
  Result.Width = int(png_get_image_width(Decoder.Png, Decoder.Info));
  Result.Height = int(png_get_image_height(Decoder.Png, Decoder.Info));
  if (Result.Width != Width || Result.Height != Height) {
    Result.Status = TPngRead::OtherSize;
    Result.Reason = std::to_string(Result.Width) + " x " + std::to_string(Result.Height) + " pixels, not " +
                    std::to_string(Width) + " x " + std::to_string(Height);
    return Result;
  }
  Result.Pixels.resize(std::size_t(Width) * std::size_t(Height));
  std::vector<png_bytep> Rows(static_cast<std::size_t>(Height));
  for (int Y = 0; Y < Height; ++Y) Rows[Y] = reinterpret_cast<png_bytep>(&Result.Pixels[std::size_t(Y) * Width]);
  if (!ReadRows(Decoder.Png, Decoder.Info, Rows.data())) {
    std::vector<std::uint32_t>().swap(Result.Pixels);
    Result.Reason = Decoder.Reason();
    return Result;
  }
  BytesToWords(Result.Pixels);
  Result.Status = TPngRead::Read;
  return Result;
}
