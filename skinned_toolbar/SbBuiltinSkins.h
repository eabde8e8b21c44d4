// The twelve skins that come with the program. Each fills the skin table
// in FillOptions; a few add a colour-scheme step, a texture or extra lines.
#pragma once

#include "skinned_toolbar/SbSkinOptions.h"

namespace kelnor {

class TSbSkinsList;

// The Windows XP colour scheme of the current visual style: 0 blue,
// 1 silver, 2 olive, 3 unknown (also without visual styles).
int WindowsXPColorScheme();

class TSbAluminumSkin : public TSbSkinOptions {
  KELNOR_CLASS(TSbAluminumSkin, TSbSkinOptions)
 public:
  TSbAluminumSkin() = default;
  ~TSbAluminumSkin() override;
  void FillOptions() override;
  void PaintComponentBackground(TCanvas* canvas, const RECT& r, TSbSkinComponentsType component,
                                TSbSkinStatesType state, bool background, bool borders, bool vertical = false,
                                TSbSquareSides squareSides = 0) override;
  // Fills the four scheme colours from Scheme (3: the system's scheme).
  virtual void FillSchemeColors();
  // The texture colour of a component, or clNone for none.
  virtual TColor TextureColor(TSbSkinComponentsType component) const;

  TColor SchemeColor(int i) const { return schemeColors_[i]; }
  int Scheme() const { return scheme_; }
  void SetScheme(int v) { scheme_ = v; }
  int TextureStrength() const { return textureStrength_; }

 private:
  TColor schemeColors_[4] = {clNone, clNone, clNone, clNone};
  int scheme_ = 3;
  TColor textureColors_[2] = {static_cast<TColor>(0xC7C7C7), static_cast<TColor>(0xDFDFDF)};
  int textureStrength_ = 12;
};

// Paints the brushed-aluminium texture of colour and strength into r (the
// texture's origin is the device context's origin).
void PaintAluminumTexture(TCanvas* canvas, const RECT& r, TColor color, int strength);
// Drops every generated profile, table and rendered texture.
void FreeAluminumTextures();

class TSbAthenSkin : public TSbSkinOptions {
  KELNOR_CLASS(TSbAthenSkin, TSbSkinOptions)
 public:
  void FillOptions() override;
};

class TSbDreamSkin : public TSbSkinOptions {
  KELNOR_CLASS(TSbDreamSkin, TSbSkinOptions)
 public:
  void FillOptions() override;
};

class TSbEosSkin : public TSbSkinOptions {
  KELNOR_CLASS(TSbEosSkin, TSbSkinOptions)
 public:
  void FillOptions() override;
};

class TSbHumanSkin : public TSbSkinOptions {
  KELNOR_CLASS(TSbHumanSkin, TSbSkinOptions)
 public:
  void FillOptions() override;
  void PaintComponentBackground(TCanvas* canvas, const RECT& r, TSbSkinComponentsType component,
                                TSbSkinStatesType state, bool background, bool borders, bool vertical = false,
                                TSbSquareSides squareSides = 0) override;
};

class TSbLeopardSkin : public TSbSkinOptions {
  KELNOR_CLASS(TSbLeopardSkin, TSbSkinOptions)
 public:
  void FillOptions() override;
  void PaintComponentBackground(TCanvas* canvas, const RECT& r, TSbSkinComponentsType component,
                                TSbSkinStatesType state, bool background, bool borders, bool vertical = false,
                                TSbSquareSides squareSides = 0) override;
};

class TSbXitoSkin : public TSbSkinOptions {
  KELNOR_CLASS(TSbXitoSkin, TSbSkinOptions)
 public:
  void FillOptions() override;
};

class TSbOfficeXPSkin : public TSbSkinOptions {
  KELNOR_CLASS(TSbOfficeXPSkin, TSbSkinOptions)
 public:
  void FillOptions() override;
};

class TSbOffice2003Skin : public TSbSkinOptions {
  KELNOR_CLASS(TSbOffice2003Skin, TSbSkinOptions)
 public:
  static constexpr int PaletteSize = 23;
  void FillOptions() override;
  // Fills the palette from Scheme (3: the system's scheme, mixed from the
  // system colours when that is unknown).
  virtual void FillPalette();
  TColor PaletteColor(int i) const { return palette_[i]; }
  int Scheme() const { return scheme_; }
  void SetScheme(int v) { scheme_ = v; }

 private:
  TColor palette_[PaletteSize] = {};
  int scheme_ = 3;
};

class TSbOffice2007Skin : public TSbSkinOptions {
  KELNOR_CLASS(TSbOffice2007Skin, TSbSkinOptions)
 public:
  static constexpr int PaletteSize = 18;
  void FillOptions() override;
  virtual void FillPalette(TColor* palette) = 0;
  TColor PaletteColor(int i) const { return palette_[i]; }

 private:
  TColor palette_[PaletteSize] = {};
};

class TSbOffice2007BlueSkin : public TSbOffice2007Skin {
  KELNOR_CLASS(TSbOffice2007BlueSkin, TSbOffice2007Skin)
 public:
  void FillOptions() override;
  void FillPalette(TColor* palette) override;
};

class TSbOffice2007BlackSkin : public TSbOffice2007Skin {
  KELNOR_CLASS(TSbOffice2007BlackSkin, TSbOffice2007Skin)
 public:
  void FillOptions() override;
  void FillPalette(TColor* palette) override;
};

class TSbOffice2007SilverSkin : public TSbOffice2007Skin {
  KELNOR_CLASS(TSbOffice2007SilverSkin, TSbOffice2007Skin)
 public:
  void FillOptions() override;
  void FillPalette(TColor* palette) override;
};

// Registers the twelve skins in their fixed order.
void RegisterBuiltinSkins(TSbSkinsList* list);

}  // namespace kelnor
