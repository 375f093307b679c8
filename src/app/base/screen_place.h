// Where a window of the program appears on its screen. UI thread only.
#ifndef KORVANE_APP_BASE_SCREEN_PLACE_H_
#define KORVANE_APP_BASE_SCREEN_PLACE_H_

class QWidget;

namespace korvane {

// Places `window` in the middle of its screen's available area.
void centre_on_screen(QWidget& window);

}  // namespace korvane

#endif  // KORVANE_APP_BASE_SCREEN_PLACE_H_
