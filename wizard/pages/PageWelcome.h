// The first page in normal mode: a bold title and two lines of text beside
// the watermark.
#pragma once

#include <string>

#include "platform/ui/gdi.h"
#include "platform/ui/property_sheet.h"

namespace hestora::wizard {

class CPageWelcome : public ui::CPropertyPage {
 public:
  CPageWelcome();

  ui::BOOL OnSetActive() override;
  void DoDataExchange(ui::CDataExchange* dx) override;
  int OnCreate(ui::LPCREATESTRUCT createStruct) override;
  void OnPaint() override;
  void OnDestroy() override;

  // The title font's description while the page window exists.
  const ui::LOGFONT* TitleFont() const { return m_font.GetLogFont(); }

 private:
  ui::CFont m_font;
  std::string m_strIntro;
  std::string m_strContinue;
};

}  // namespace hestora::wizard
