#include "app/base/screen_place.h"

#include <QScreen>
#include <QWidget>

namespace korvane {

void centre_on_screen(QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // Take a 1920 x 1040 area at 0,0 and an 800 x 600 window: the centre (959, 519) less (400, 300)
  // puts it at (559, 219).
  window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}

}  // namespace korvane
