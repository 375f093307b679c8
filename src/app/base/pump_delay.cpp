#include "app/base/pump_delay.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace korvane {

void pump_delay(int ms) {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (ms > 0) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    // The timeout quits the local loop, so exec returns after about ms milliseconds, and events
    // that arrive meanwhile are handled by that loop.
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec(QEventLoop::AllEvents);
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace korvane
