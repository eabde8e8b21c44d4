/*
 * Draws preview pictures in a separate process and brings their pixels back to the window.
 * RunAsPreviewWorker registers the drawers before it calls RunAsDrawWorker, so they are in place
 * when drawing starts. On the window's side Draw sends a request under dkPreviewPicture, and Poll
 * copies a finished picture into the caller's bitmap. Each live TPreviewWorker stands in one
 * shared list, through which DropPreviewDrawings cancels them.
 */
#include "app/PreviewWorker.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/PreviewPane.h"
#include "app/TiffReader.h"
#include "framework/graphics/Graphics.h"
#include "imaging/Bitmap32.h"
#include "listview/PictureWorker.h"

namespace kelnor {

namespace {

// The worker's drawer of the preview's pictures: the one place it calls
// the picture loader, at the size the picture is shown (width x height, 0
// for its own size), with what the loader tells of the picture.
void DrawPreviewPicture(const TDrawJob& job, TDrawOutput& out) {
  // Whatever the loading throws ends as a status; a failure of unknown kind carries no message.
  try {
    TBitmap32 bitmap;
    TPreviewPictureInfo info;
    LoadPreviewPicture(job.Path, &bitmap, TColor32(job.Ground), job.Width, job.Height, &info);
    const int64_t w = bitmap.Width(), h = bitmap.Height();
    // The sides are 64 bits wide so that their product cannot wrap: 70000 x 70000 gives
    // 4,900,000,000, more than an int holds. The check must stand before the copy, which writes w
    // * h * 4 bytes.
    if (w * h > PreviewWorkerMaxPixels) throw EPictureTooLarge(PictureTooLargeText(w, h));
    if (w > 0 && h > 0) std::memcpy(out.Pixels, bitmap.Bits(), size_t(w * h) * 4);
    out.Width = int(w);
    out.Height = int(h);
    out.Result.Status = TDrawStatus::Shown;
    out.Result.PictureWidth = info.width;
    out.Result.PictureHeight = info.height;
    out.Result.LeftOut = info.leftOut;
    out.Result.LeftOutKinds = info.leftOutKinds;
  } catch (const EPictureTooLarge& e) {
    out.Result = {TDrawStatus::TooLarge, e.Message()};
  } catch (const EGraphicRefused& e) {
    out.Result = {TDrawStatus::Refused, e.Message()};
  } catch (...) {
    out.Result = {TDrawStatus::Failed, {}};
  }
}

std::vector<TPreviewWorker*>& LiveWorkers() {
  static std::vector<TPreviewWorker*> workers;
  return workers;
}

}  // namespace

bool RunAsPreviewWorker(int& exitCode) {
  RegisterDrawer(dkPreviewPicture, DrawPreviewPicture);
  RegisterListPictureDrawer();
  if (RunAsDrawWorker(exitCode)) return true;
  // A process that ran as the worker has returned above, so this marks just the ordinary program.
  DrawWorkerProgram() = true;
  return false;
}

void DropPreviewDrawings() {
  for (TPreviewWorker* worker : LiveWorkers()) worker->Cancel();
}

TPreviewWorker::TPreviewWorker(const TPreviewWorkerLimits& limits) : TDrawWorker(limits) {
  LiveWorkers().push_back(this);
}

TPreviewWorker::~TPreviewWorker() {
  auto& live = LiveWorkers();
  // Without this DropPreviewDrawings would call Cancel on a destroyed worker.
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void TPreviewWorker::Draw(const AnsiString& path, int width, int height, TColor32 ground) {
  TDrawWorker::Draw(dkPreviewPicture, path, nullptr, 0, width, height, uint32_t(ground));
}

bool TPreviewWorker::Poll(TPreviewDrawResult& result, TBitmap32* target) {
  return TDrawWorker::Poll(result, [target](int w, int h, const uint32_t* pixels) {
    // With no target the pixels are dropped, while Poll still returns its result.
    if (!target) return;
    target->BeginUpdate();
    target->SetDimensions(w, h);
    if (!target->Empty()) std::memcpy(target->Bits(), pixels, size_t(w) * size_t(h) * 4);
    target->EndUpdate();
    target->Changed();
  });
}

}  // namespace kelnor
