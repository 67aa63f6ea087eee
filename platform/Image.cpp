// The image control: a picture that its panel draws, changed a pixel or a byte at a time, each
// change noted for the panel's next repaint.
#include "platform/Forms.h"

TImage::TImage(TPanel& Parent, std::string Name) : TComponent(std::move(Name)), Parent_(Parent) {
  Parent_.Attach(*this);
}

TImage::~TImage() { Parent_.Detach(*this); }

// The picture has just been made white at the control's size.
void TImage::PictureMade() {
  Changed_ = TChangeMap(Picture()->Width(), Picture()->Height());
  if (Visible_) Parent_.Invalidate({0, 0, Picture()->Width(), Picture()->Height()});
}

void TImage::PixelsChanged(int X, int Y, int Count) {
  if (!Visible_) return;
  // The bottom-left pixel decides what is see-through in the whole picture.
  if (X == 0 && Y == Picture()->Height() - 1 && ShowRule_.Kind == TShowRule::BottomLeftKey) {
    Parent_.Invalidate({0, 0, Picture()->Width(), Picture()->Height()});
    return;
  }
  if (Changed_.Empty()) Parent_.ScheduleRepaint();
  Changed_.Mark(X, Y);  // at most eight pixels: in one group (as a byte the controller
  if ((X + Count - 1) / TChangeMap::GroupWidth != X / TChangeMap::GroupWidth)  // paints), or two
    Changed_.Mark(X + Count - 1, Y);
}

void TImage::SetPixel(std::uint16_t X, std::uint16_t Y, TColor Color) {
  const bool Made = Picture() != nullptr;
  const bool Changed = Picture_.SetPixel(X, Y, Color);  // only a change shows on screen
  if (!Made) PictureMade();
  if (Changed) PixelsChanged(X, Y, 1);
}

void TImage::SetPixelByte(std::uint16_t X, std::uint16_t Y, std::uint8_t Bits, TColor On, TColor Off) {
  // Almost every byte the controller paints: one store and one mark. Marked whether or not
  // the pixels change, as all eight are painted: finding out would mean reading the picture
  // first, which costs a frame more than composing a few groups again.
  if (Picture_.SetWholeGroup(X, Y, Bits, On, Off))
    PixelsChanged(X, Y, TChangeMap::GroupWidth);
  else
    SetPixelByteSlowly(X, Y, Bits, On, Off);
}

void TImage::SetPixelByteSlowly(std::uint16_t X, std::uint16_t Y, std::uint8_t Bits, TColor On, TColor Off) {
  const bool Made = Picture() != nullptr;
  const int Count = Picture_.SetPixelByte(X, Y, Bits, On, Off);
  if (!Made) PictureMade();
  if (Count > 0) PixelsChanged(X, Y, Count);
}

void TImage::ClearPicture() {
  if (!Picture()) return;
  if (Visible_) Parent_.Invalidate({0, 0, Picture()->Width(), Picture()->Height()});
  Picture_.Drop();
  Changed_ = TChangeMap();
}

void TImage::SetShowRule(TShowRule Rule) {
  if (Rule == ShowRule_) return;
  ShowRule_ = Rule;
  if (Picture() && Visible_) Parent_.Invalidate({0, 0, Picture()->Width(), Picture()->Height()});
}

void TImage::SetVisible(bool Visible) {
  if (Visible == Visible_) return;
  Visible_ = Visible;
  // Only where the picture is not see-through does the glass change. Changes made while it
  // was hidden were not noted; they lie in the same area.
  if (Picture()) Parent_.Invalidate(Picture()->OpaqueBounds(ShowRule_));
}

void TImage::SetBounds(int Left, int Top, int Width, int Height) {
  Left_ = Left;
  Top_ = Top;
  Width_ = Width;
  Height_ = Height;
  Picture_.SetSize(Width, Height);
}

void TImage::SetAlign(TAlign Align) {
  Align_ = Align;
  if (Align != alClient) return;
  const TRect Inside = Parent_.ClientRect();
  SetBounds(Inside.Left, Inside.Top, Inside.Right - Inside.Left, Inside.Bottom - Inside.Top);
}
