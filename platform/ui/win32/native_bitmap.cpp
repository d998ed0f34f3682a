// This layer's declarations come before the system's headers, whose macros
// would otherwise rewrite them.
#include "platform/ui/win32/native_bitmap.h"

#include <windows.h>
#include <wincodec.h>

#include <vector>

#include "platform/core/win32/wide_text.h"

namespace hestora::ui {
namespace {

// Owns one COM reference and releases it on leaving scope, which lets the functions below return
// early from any step without cleanup code. Copying is deleted because two holders of one pointer
// would release it twice.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (m_p) m_p->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  // For out parameters such as CreateStream(&stream). It hands out the slot without releasing what
  // the slot holds, so a holder is filled once, while still empty.
  T** operator&() { return &m_p; }
  T* operator->() const { return m_p; }
  T* get() const { return m_p; }

 private:
  T* m_p = nullptr;
};

// The imaging component needs COM on this thread; a mode chosen earlier stays.
bool MakeFactory(Com<IWICImagingFactory>& factory) {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  return SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      reinterpret_cast<void**>(&factory)));
}

}  // namespace

// The file path wins over the embedded bytes when both are set. The picture then goes through
// decoder, first frame and converter into a 32-bit section, and a failure at any step gives null.
void* LoadNativeBitmap(const BitmapResource& bitmap) {
  Com<IWICImagingFactory> factory;
  if (!MakeFactory(factory)) return nullptr;
  Com<IWICBitmapDecoder> decoder;
  if (!bitmap.filePath.empty()) {
    if (FAILED(factory->CreateDecoderFromFilename(platform::detail::Widen(bitmap.filePath).c_str(), nullptr,
                                                  GENERIC_READ, WICDecodeMetadataCacheOnDemand, &decoder)))
      return nullptr;
  } else {
    // This holder lets go of the stream at the end of the block; the decoder keeps its own
    // reference. The stream reads the resource's bytes in place, so they must stay alive until
    // CopyPixels has run.
    Com<IWICStream> stream;
    if (bitmap.data.empty() || FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bitmap.data.data()),
                                            static_cast<::DWORD>(bitmap.data.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder)))
      return nullptr;
  }
  Com<IWICBitmapFrameDecode> frame;
  Com<IWICFormatConverter> converter;
  UINT width = 0, height = 0;
  // Every source format is brought to blue, green, red, alpha with premultiplied colour, the
  // layout the blending loop below counts on. An empty picture is refused here, before a bitmap is
  // made for it.
  if (FAILED(decoder->GetFrame(0, &frame)) || FAILED(factory->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom)) ||
      FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0)
    return nullptr;

  ::BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down, as the decoder writes
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  ::HBITMAP result = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!result) return nullptr;
  // At four bytes a pixel each row already ends on the 32-bit boundary a DIB needs, so there is no
  // padding: a width of 3 gives 12 bytes.
  const UINT stride = width * 4;
  if (FAILED(converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)))) {
    ::DeleteObject(result);
    return nullptr;
  }
  // Premultiplied: white under the picture is what alpha leaves uncovered.
  auto* pixel = static_cast<BYTE*>(bits);
  for (UINT i = 0; i < width * height; ++i, pixel += 4) {
    // For a half-transparent red pixel, alpha is 128 and the premultiplied red is 128. Uncovered
    // is 127, so red becomes 255 while green and blue become 127: pink, as red over white should
    // look. With alpha 0 the pixel turns white, with 255 it is unchanged.
    const BYTE uncovered = static_cast<BYTE>(255 - pixel[3]);
    for (int c = 0; c < 3; ++c) pixel[c] = static_cast<BYTE>(pixel[c] + uncovered);
    pixel[3] = 255;
  }
  return result;
}

// The steps run left to right and the first failure skips the rest. The frame must be committed
// before the encoder, which completes the file. The bitmap still belongs to the caller.
bool SaveNativePng(void* bitmap, const std::string& path) {
  Com<IWICImagingFactory> factory;
  Com<IWICBitmap> source;
  Com<IWICStream> stream;
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> options;
  UINT width = 0, height = 0;
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  return MakeFactory(factory) &&
         SUCCEEDED(factory->CreateBitmapFromHBITMAP(static_cast<::HBITMAP>(bitmap), nullptr, WICBitmapIgnoreAlpha,
                                                    &source)) &&
         SUCCEEDED(source->GetSize(&width, &height)) && SUCCEEDED(factory->CreateStream(&stream)) &&
         SUCCEEDED(stream->InitializeFromFilename(platform::detail::Widen(path).c_str(), GENERIC_WRITE)) &&
         SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
         SUCCEEDED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) &&
         SUCCEEDED(encoder->CreateNewFrame(&frame, &options)) && SUCCEEDED(frame->Initialize(options.get())) &&
         SUCCEEDED(frame->SetSize(width, height)) && SUCCEEDED(frame->SetPixelFormat(&format)) &&
         SUCCEEDED(frame->WriteSource(source.get(), nullptr)) && SUCCEEDED(frame->Commit()) &&
         SUCCEEDED(encoder->Commit());
}

}  // namespace hestora::ui
