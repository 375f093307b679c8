#include "app/window/application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>
#include <cstdio>
#include <optional>

#include "app/base/app_theme.h"
#include "app/base/pictures.h"
#include "app/base/screen_place.h"
#include "app/update/online_notice.h"
#include "app/update/update_install.h"
#include "app/window/app_options.h"
#include "app/window/demo_launch.h"
#include "app/window/main_window.h"
#include "engine/engine_catalogue.h"
#include "engine/host_memory.h"
#include "korvane_version.h"
#include "library/result_library.h"

namespace korvane {

namespace {

// Reads the command line into `options`, before the application exists, so
// that the usage, the version and a bad option need no display. The exit
// code when the program ends here.
std::optional<int> read_command_line(int argc, char** argv, AppOptions& options) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QString error;
  if (!parse_app_options(arguments, options, error)) {
    std::fprintf(stderr, "korvane: %s\n", qPrintable(error));
    return 2;
  }
  if (options.help) {
    std::printf("%s", qPrintable(app_usage()));
    return 0;
  }
  if (options.version) {
    std::printf("%s\n", version_answer(QString::fromUtf8(kProgramVersion)).toUtf8().constData());
    return 0;
  }
  return std::nullopt;
}

// The application's names, and Qt's own texts (the file dialog's, the
// standard buttons) in Chinese like the rest, where the system holds Qt's
// translations: `qt_texts` must live as long as the application.
void name_application(QTranslator& qt_texts) {
  QApplication::setApplicationName(QStringLiteral("korvane"));
  // No display name: Qt would append it to every window title.
  QApplication::setApplicationVersion(QString::fromUtf8(kProgramVersion));
  QApplication::setDesktopFileName(QStringLiteral("io.github.korvane.Korvane"));
  if (qt_texts.load(QStringLiteral("qtbase_zh_CN"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qt_texts);
  }
  // Hiding to the tray leaves no window visible; only closing ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
}

// Module state: the engines with the user's files and hosts, then the demo
// sites (started in `demo`) and the command line's hosts; --host needs the
// number of engines. The exit code when the program ends here.
std::optional<int> load_engines_and_hosts(const AppOptions& options, LoadedEngines& loaded,
                                          DemoLaunch& demo) {
  loaded = load_engines(options.engine_dirs, user_config_dir());
  HostOverrides hosts;
  QString error;
  if (!read_host_options(options.host_values, loaded.engines, hosts, error)) {
    std::fprintf(stderr, "korvane: %s\n", qPrintable(error));
    return 2;
  }
  if (options.demo) {
    HostOverrides demo_hosts;
    if (!demo.start(loaded.engines, demo_hosts, error,
                    demo_notice_page(QString::fromUtf8(kProgramVersion)))) {
      std::fprintf(stderr, "korvane: --demo: %s\n", qPrintable(error));
      return 1;
    }
    apply_host_overrides(loaded.engines, demo_hosts);
  }
  apply_host_overrides(loaded.engines, hosts);
  return std::nullopt;
}

// What the main window is given besides the engines.
EngineSetup window_setup(const AppOptions& options, LoadedEngines& loaded, const DemoLaunch& demo) {
  EngineSetup setup;
  setup.settings_file = loaded.settings_file;
  setup.proxy = options.proxy.value_or(loaded.proxy);
  setup.problems = std::move(loaded.problems);
  // The notice page: the command line's, else the demo's, else the settings
  // file's, else the built-in one; --no-notice and the settings' "notice":
  // false turn it off, unless the command line names a page.
  setup.notice.enabled = !options.no_notice && (options.notice_url || loaded.notice);
  setup.notice.url = options.notice_url           ? *options.notice_url
                     : options.demo               ? demo.notice_url()
                     : !loaded.notice_url.empty() ? loaded.notice_url
                                                  : default_notice_url();
  setup.notice.proxy = setup.proxy;
  // The local library: searched through 本地库 always; written unless turned
  // off, and never with the demo's made-up rows.
  setup.library.path = library_path();
  setup.library.write = !options.no_library && loaded.library && !options.demo;
  setup.library.max_rows = loaded.library_max_rows;
  // The hosts that answered: remembered, but never those of the demo.
  setup.host_memory_file = options.demo ? "" : host_memory_path();
  setup.demo = options.demo;
  // The swarm check: the settings file's swarm_* keys, with the searches'
  // proxy. With the demo, whose swarm is on loopback, never the DHT: the
  // demo's tracker is asked instead, besides each link's own.
  setup.swarm = swarm_settings_from(loaded.settings);
  setup.swarm.proxy = setup.proxy;
  if (options.demo) {
    setup.swarm.dht = false;
    if (!demo.tracker_url().empty()) setup.swarm.extra_trackers.push_back(demo.tracker_url());
  }
  setup.swarm_rows = loaded.settings.swarm_rows;
  setup.clients = loaded.settings.clients;
  setup.default_client = loaded.settings.default_client;
  return setup;
}

}  // namespace

int run_application(int argc, char** argv) {
  AppOptions options;
  if (const std::optional<int> code = read_command_line(argc, argv, options)) return *code;

  QApplication app(argc, argv);
  QTranslator qt_texts;
  name_application(qt_texts);

  LoadedEngines loaded;
  DemoLaunch demo;
  if (const std::optional<int> code = load_engines_and_hosts(options, loaded, demo)) return *code;

  attach_theme(app);
  QApplication::setWindowIcon(program_icon());

  EngineSetup setup = window_setup(options, loaded, demo);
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
