/*
 * Answers font, bitmap and screen-metric requests from the current view's settings and from small
 * holders that track whether something is held.
 */
#include "platform/ui/gdi.h"

#include <cstring>

#include "platform/ui/view.h"

namespace hestora::ui {

void SetFaceName(LOGFONT& font, const char* face) {
  std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
  // The array was zeroed and at most 31 of its 32 bytes are copied, so the name stays terminated
  // even when cut.
  if (face) std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
}

BOOL SystemParametersInfo(UINT action, UINT /*uiParam*/, void* pvParam, UINT /*winIni*/) {
  if (action != SPI_GETNONCLIENTMETRICS || !pvParam) return FALSE;
  auto* metrics = static_cast<NONCLIENTMETRICS*>(pvParam);
  LOGFONT font = CurrentView().MessageFont();
  // The view has one message font, which stands in for all four.
  metrics->lfCaptionFont = font;
  metrics->lfMenuFont = font;
  metrics->lfStatusFont = font;
  metrics->lfMessageFont = font;
  return TRUE;
}

BOOL CFont::CreateFontIndirect(const LOGFONT* font) {
  if (!font) return FALSE;
  m_font = *font;
  m_created = true;
  return TRUE;
}

BOOL CFont::DeleteObject() {
  if (!m_created) return FALSE;
  m_created = false;
  return TRUE;
}

BOOL CBitmap::LoadBitmap(UINT id) {
  m_bitmap = FindBitmap(id);
  return m_bitmap != nullptr;
}

BOOL CBitmap::DeleteObject() {
  if (!m_bitmap) return FALSE;
  m_bitmap = nullptr;
  return TRUE;
}

HBITMAP CBitmap::Detach() {
  // The caller gets the handle and this object forgets it, so a later DeleteObject returns FALSE.
  HBITMAP bitmap = m_bitmap;
  m_bitmap = nullptr;
  return bitmap;
}

namespace {
// Every device context is the screen's: only its metrics are asked for.
const char kScreen = 0;
}  // namespace

HDC GetDC(HWND) { return &kScreen; }
int ReleaseDC(HWND, HDC) { return 1; }

int GetDeviceCaps(HDC, int index) { return index == LOGPIXELSY ? CurrentView().LogPixelsY() : 0; }

// Qualified because the member's own name hides the free function.
int CDC::GetDeviceCaps(int index) const { return ::hestora::ui::GetDeviceCaps(&kScreen, index); }
CPaintDC::CPaintDC(CWnd*) {}
CClientDC::CClientDC(CWnd*) {}

}  // namespace hestora::ui
