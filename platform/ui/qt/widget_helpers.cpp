/*
 * Turns the model's bitmap handles, static texts and LOGFONTs into values Qt widgets accept; the
 * functions share no state and return fresh objects.
 */
#include "platform/ui/qt/widget_helpers.h"

#include <cstdlib>

namespace hestora::ui {

QPixmap LoadPixmap(HBITMAP bitmap) {
  QPixmap pixmap;
  if (!bitmap) return pixmap;
  if (!bitmap->filePath.empty())
    pixmap.load(QString::fromStdString(bitmap->filePath));
  else if (!bitmap->data.empty())
    pixmap.loadFromData(bitmap->data.data(), static_cast<uint>(bitmap->data.size()));
  return pixmap;
}

QString DisplayText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  // The pair is replaced first so that it gives one line break; handling lone carriage returns
  // first would make two of it.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

QFont FontOf(const LOGFONT& font, const QFont& base) {
  QFont result = base;
  if (font.lfFaceName[0] != '\0') result.setFamilies({QString::fromLatin1(font.lfFaceName), base.family()});
  // Zero keeps the base size. A height of -13 gives 13 pixels, a cell height of 16 gives 16 * 3 /
  // 4 = 12.
  if (font.lfHeight < 0)
    result.setPixelSize(std::abs(font.lfHeight));
  else if (font.lfHeight > 0)
    result.setPixelSize(font.lfHeight * 3 / 4);  // a cell height holds some leading
  result.setWeight(font.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
  result.setItalic(font.lfItalic != 0);
  result.setUnderline(font.lfUnderline != 0);
  return result;
}

}  // namespace hestora::ui
