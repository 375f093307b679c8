#include "app/application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>
#include <cstdio>
#include <cstring>

#include "app/app_options.h"
#include "app/app_theme.h"
#include "app/demo_launch.h"
#include "app/main_window.h"
#include "app/pictures.h"
#include "search/engine_catalogue.h"

namespace korvane {

void centre_on_screen(QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}

int run_application(int argc, char** argv) {
  // The usage needs no display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("%s", qPrintable(app_usage()));
      return 0;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("korvane"));
  QApplication::setApplicationDisplayName(QStringLiteral("KorvaneBT资源搜索器"));
  QApplication::setApplicationVersion(QStringLiteral("2.3"));
  QApplication::setDesktopFileName(QStringLiteral("korvane"));
  // Qt's own texts (the file dialog's, the standard buttons) in Chinese like
  // the rest, where the system holds Qt's translations.
  QTranslator qt_texts;
  if (qt_texts.load(QStringLiteral("qtbase_zh_CN"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qt_texts);
  }
  // Hiding to the tray leaves no window visible; only closing ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  AppOptions options;
  QString error;
  if (!parse_app_options(QApplication::arguments(), options, error)) {
    std::fprintf(stderr, "korvane: %s\n", qPrintable(error));
    return 2;
  }
  // Module state: the engines with the user's files and hosts, then the demo
  // sites and the command line's hosts; --host needs the number of engines.
  LoadedEngines loaded = load_engines(options.engine_dirs, user_config_dir());
  HostOverrides hosts;
  if (!read_host_options(options.host_values, static_cast<int>(loaded.engines.size()), hosts,
                         error)) {
    std::fprintf(stderr, "korvane: %s\n", qPrintable(error));
    return 2;
  }
  DemoLaunch demo;
  if (options.demo) {
    HostOverrides demo_hosts;
    if (!demo.start(loaded.engines, demo_hosts, error)) {
      std::fprintf(stderr, "korvane: --demo: %s\n", qPrintable(error));
      return 1;
    }
    apply_host_overrides(loaded.engines, demo_hosts);
  }
  apply_host_overrides(loaded.engines, hosts);

  attach_theme(app);
  QApplication::setWindowIcon(program_icon());

  EngineSetup setup;
  setup.settings_file = loaded.settings_file;
  setup.proxy = options.proxy.value_or(loaded.proxy);
  setup.problems = std::move(loaded.problems);
  MainWindow window(std::move(loaded.engines), std::move(setup));
  if (window.refused_by_guard()) return 0;
  QObject::connect(
      &window, &MainWindow::closed, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  centre_on_screen(window);
  window.show();
  return QApplication::exec();
  // The window goes first, cancelling and joining a running search; the demo
  // sites stop after it.
}

}  // namespace korvane
