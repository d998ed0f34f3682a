// Fonts, bitmaps, device contexts and screen metrics, as far as pages use them.
// A font is its description (LOGFONT): the views render it, the transcript
// records it, and nothing else about it is modelled.
#pragma once

#include <cstring>
#include <string>

#include "platform/ui/resources.h"
#include "platform/ui/types.h"

namespace hestora::ui {

inline constexpr int LF_FACESIZE = 32;

struct LOGFONT {
  LONG lfHeight = 0;  // negative: character height in pixels; positive: cell height
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = FW_NORMAL;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  char lfFaceName[LF_FACESIZE] = {};
};

// Sets the face name, cut to LF_FACESIZE - 1 characters.
void SetFaceName(LOGFONT& font, const char* face);

struct NONCLIENTMETRICS {
  UINT cbSize = sizeof(NONCLIENTMETRICS);
  LOGFONT lfCaptionFont;
  LOGFONT lfMenuFont;
  LOGFONT lfStatusFont;
  LOGFONT lfMessageFont;
};

// SPI_GETNONCLIENTMETRICS fills a NONCLIENTMETRICS (pvParam) with the view's
// system fonts; other actions are not supported and return FALSE.
BOOL SystemParametersInfo(UINT action, UINT uiParam, void* pvParam, UINT winIni);

class CGdiObject {
 public:
  virtual ~CGdiObject() = default;
  // Releases the object; TRUE when one was held.
  virtual BOOL DeleteObject() = 0;
};

class CFont : public CGdiObject {
 public:
  BOOL CreateFontIndirect(const LOGFONT* font);
  BOOL DeleteObject() override;
  // The description, or null when no font was created.
  const LOGFONT* GetLogFont() const { return m_created ? &m_font : nullptr; }

 private:
  LOGFONT m_font;
  bool m_created = false;
};

class CBitmap : public CGdiObject {
 public:
  // FALSE when the bitmap id is not registered.
  BOOL LoadBitmap(UINT id);
  BOOL DeleteObject() override;
  HBITMAP Detach();
  operator HBITMAP() const { return m_bitmap; }

 private:
  HBITMAP m_bitmap = nullptr;
};

// Device context of a window or of the screen: only its metrics are modelled.
using HDC = const void*;
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// LOGPIXELSY: the screen's vertical pixels per inch (view setting); others 0.
int GetDeviceCaps(HDC dc, int index);

class CDC {
 public:
  int GetDeviceCaps(int index) const;
};
// Paint cycle of a window (used inside OnPaint; nothing is drawn).
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* window);
};
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* window);
};

}  // namespace hestora::ui
