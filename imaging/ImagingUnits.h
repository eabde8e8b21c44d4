// Registers the start-up and shutdown steps of the imaging units: routine
// selection, tables, the shared timer, the theme connection and the class
// registries of resamplers and kernels.
#pragma once

namespace kelnor {

// The rank of the imaging units in the program's start-up order: after the
// browser's OLE start, before the skinned editors.
constexpr int urImaging = 550;

// Call once before StartUnits; registering twice does nothing.
void RegisterImagingUnits();

}  // namespace kelnor
