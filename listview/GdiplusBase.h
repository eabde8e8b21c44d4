// A thin object layer over the GDI+ flat interface: images read from a
// stream and a graphics object over a device context. GDI+ is started once
// for the program (RegisterGdiplusUnit) and shut down when it ends.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <cstddef>

namespace kelnor {

// Objects of this class and its descendants live in GDI+'s own memory.
class TGdiplusBase {
 public:
  static void* operator new(std::size_t size);
  static void operator delete(void* p);
};

// The raw formats GetFormat answers.
enum : int {
  gifUnknown = 0, gifMemoryBmp = 1, gifBmp = 2, gifEmf = 3, gifWmf = 4, gifJpeg = 5, gifPng = 6, gifGif = 7,
  gifTiff = 8, gifExif = 9, gifIcon = 10,
};

class TGPImage : public TGdiplusBase {
 public:
  explicit TGPImage(IStream* stream, bool useEmbeddedColorManagement = false);
  ~TGPImage();
  TGPImage(const TGPImage&) = delete;
  TGPImage& operator=(const TGPImage&) = delete;
  int Width() const;
  int Height() const;
  int GetFormat() const;
  int LastStatus() const { return lastStatus_; }
  void* Native() const { return native_; }

 private:
  void* native_ = nullptr;
  mutable int lastStatus_ = 0;
};

class TGPGraphics : public TGdiplusBase {
 public:
  explicit TGPGraphics(HDC dc);
  ~TGPGraphics();
  TGPGraphics(const TGPGraphics&) = delete;
  TGPGraphics& operator=(const TGPGraphics&) = delete;
  int DrawImageRect(TGPImage* image, double x, double y, double width, double height);
  int LastStatus() const { return lastStatus_; }

 private:
  void* native_ = nullptr;
  int lastStatus_ = 0;
};

// Starts GDI+ (again); true when it runs.
bool GdiplusStart();
void GdiplusStop();
bool GdiplusRunning();
// Registers the start and the shutdown with the program's unit order.
void RegisterGdiplusUnit();

}  // namespace kelnor
