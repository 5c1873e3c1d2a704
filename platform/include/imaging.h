// The device's imaging library, reached through COM: the imaging factory opens a picture file and
// gives an image that reports its size and draws itself scaled into a rectangle of a device
// context. Files are read through the device's path namespace. The decoder is chosen by the
// file's content, never by its name: JPEG (YCbCr, grey, CMYK and YCCK; baseline and
// progressive), PNG (every colour type and depth), GIF (its first frame) and BMP (RLE8 and RLE4
// too) are understood.
// Pictures are drawn as stored: an Exif orientation tag is not applied.
//
// Left out: streams and buffers as sources, thumbnails, sinks, encoders, properties, source
// rectangles for Draw, and every factory method beyond CreateImageFromFile.
#pragma once

#include "ce_gdi.h"
#include "objbase.h"

// {327ABDA8-072B-11D3-9D7B-0000F81EF32E}
extern "C" CE_EXPORT const CLSID CLSID_ImagingFactory;
// {327ABDA7-072B-11D3-9D7B-0000F81EF32E}
extern "C" CE_EXPORT const IID IID_IImagingFactory;
// {327ABDA9-072B-11D3-9D7B-0000F81EF32E}
extern "C" CE_EXPORT const IID IID_IImage;

struct ImageInfo {
    UINT Width;   // pixels
    UINT Height;  // pixels
};

struct IImage : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetImageInfo(ImageInfo* info) = 0;
    // Scales the whole picture into `dstRect` of `dc`, blending transparent pixels over what
    // the DC holds; the target's edges clip it. Shrinking averages the area of the picture that
    // each target pixel covers; enlarging interpolates linearly between the two nearest pixels
    // on each axis. The picture was decoded when it was opened: a JPEG at the smallest reduced
    // scale that still covers it fitted to the screen, so drawing it larger than that enlarges
    // the reduced copy. `srcRect` must be NULL (E_NOTIMPL otherwise).
    virtual HRESULT STDMETHODCALLTYPE Draw(HDC dc, const RECT* dstRect, const RECT* srcRect) = 0;

  protected:
    ~IImage() = default;
};

struct IImagingFactory : IUnknown {
    // A decoded image of the file; a negative result when the file cannot be read, no decoder
    // accepts its content, or the content is damaged or truncated (the whole picture is decoded
    // here, so Draw never meets a bad file).
    virtual HRESULT STDMETHODCALLTYPE CreateImageFromFile(const WCHAR* fileName,
                                                          IImage** image) = 0;

  protected:
    ~IImagingFactory() = default;
};
