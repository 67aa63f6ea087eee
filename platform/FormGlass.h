// The glass on a window: three image controls stacked on a panel, whose colour is the
// background, as the program's main window and the viewer carry it. Image1 shows layer 2 at
// the bottom of the stack, Image2 layer 1, Image3 layer 0 on top. Part of the module's window
// side (with Form2), so it may name the windowing layer.
#pragma once

#include "core/glass/Glass.h"
#include "core/glass/GlassLook.h"
#include "platform/Forms.h"

class TFormGlass : public TLcdGlass {
 public:
  TPixelSurface& Surface(TLayerSurface Which) override { return Image(Which); }
  TColor PanelColor() const override { return Panel_->Color(); }
  void PaintByte(TLayerSurface Which, std::uint16_t X, std::uint16_t Y, std::uint8_t Bits, TColor On) override {
    Image(Which).SetPixelByte(X, Y, Bits, On, Panel_->Color());
  }
  // The image control that shows a layer surface.
  TImage& Image(TLayerSurface Which) const { return *Images_[int(Which)]; }
  // Shows the layers by Look (the program's window: Keyed, as the images are by default).
  void SetLook(TGlassLook Look) {
    for (TLayerSurface Which : {TLayerSurface::Image1, TLayerSurface::Image2, TLayerSurface::Image3})
      Image(Which).SetShowRule(ShowRuleOf(Which, Look));
  }

 protected:
  ~TFormGlass() = default;
  // The panel and its images, bottom to top; set once the form's description is loaded.
  void SetGlass(TPanel& Panel, TImage& Image1, TImage& Image2, TImage& Image3) {
    Panel_ = &Panel;
    Images_[0] = &Image1;
    Images_[1] = &Image2;
    Images_[2] = &Image3;
  }

 private:
  TPanel* Panel_ = nullptr;
  TImage* Images_[3] = {};
};
