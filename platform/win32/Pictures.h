#pragma once
// Pictures of the window: complete JPEG or icon files decoded once, when they are assigned,
// into a 24-bit DIB section or an icon, and drawn stretched or at their natural size.
#include <windows.h>

#include <memory>

#include "platform/Types.h"
#include "platform/win32/Handles.h"

namespace platform::win32 {

class Picture {
public:
    // A JPEG (starting FF D8) or an icon file (00 00 01 00); nullptr when the bytes are
    // neither or cannot be decoded. With a box size, a JPEG also keeps a copy stretched to that
    // size, so that drawing it stretched into such a box is a plain copy.
    static std::shared_ptr<const Picture> decode(Bytes file, SIZE stretchedBox = {0, 0});

    int width() const { return width_; }
    int height() const { return height_; }
    bool isIcon() const { return static_cast<bool>(icon_); }

    // Stretched to fill `box`, or at natural size from its top-left corner (clipped by the DC).
    void draw(HDC dc, const RECT& box, bool stretch) const;

    Picture(UniqueBitmap bitmap, int width, int height);
    Picture(UniqueIcon icon, int width, int height);

private:
    void keepStretchedCopy(SIZE box);

    UniqueBitmap bitmap_;
    UniqueIcon icon_;
    int width_ = 0, height_ = 0;
    UniqueBitmap stretched_;
    SIZE stretchedBox_{0, 0};
};

}  // namespace platform::win32
