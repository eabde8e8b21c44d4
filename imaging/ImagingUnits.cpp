#include "imaging/ImagingUnits.h"

#include "framework/base/Startup.h"
#include "imaging/Bitmap32.h"
#include "imaging/Blend.h"
#include "imaging/LineOps.h"
#include "imaging/LowLevel.h"
#include "imaging/PngImageList.h"
#include "imaging/Resamplers.h"
#include "imaging/ThemeNexus.h"

namespace kelnor {

void RegisterImagingUnits() {
  // One unit per step, in the order the imaging library starts; they stop
  // in reverse.
  RegisterUnit("imaging.system", urImaging, [] { ThemeNexusStartup(); }, [] { ThemeNexusShutdown(); });
  RegisterUnit("imaging.lowlevel", urImaging, [] { LowLevelStartup(); }, [] { LowLevelShutdown(); });
  RegisterUnit("imaging.blend", urImaging, [] { BlendStartup(); }, [] { BlendShutdown(); });
  RegisterUnit("imaging.resamplers", urImaging, [] { ResamplersStartup(); }, [] { ResamplersShutdown(); });
  RegisterUnit("imaging.lineops", urImaging, [] { LineOpsStartup(); }, nullptr);
  RegisterUnit("imaging.bitmap32", urImaging, [] { Bitmap32Startup(); }, [] { Bitmap32Shutdown(); });
  // Stored forms name their icon list by class: reading one finds it here.
  RegisterUnit(
      "imaging.pngimagelist", urImaging, [] { RegisterClass(TPngImageList::StaticClass()); },
      [] { UnRegisterClass(TPngImageList::StaticClass()); });
}

}  // namespace kelnor
