#include "app/window/app_options.h"

#include "user/user_settings.h"
#include "web/web_address.h"

namespace korvane {
namespace {

// The options that take a value.
const QStringList kValueOptions = {QStringLiteral("--host"), QStringLiteral("--engines-dir"),
                                   QStringLiteral("--proxy"), QStringLiteral("--notice-url")};

// Qt's own options, which QApplication takes out of the command line: those
// followed by a value, and switches.
const QStringList kQtValueOptions = {QStringLiteral("platform"),
                                     QStringLiteral("platformpluginpath"),
                                     QStringLiteral("platformtheme"),
                                     QStringLiteral("plugin"),
                                     QStringLiteral("qwindowgeometry"),
                                     QStringLiteral("qwindowicon"),
                                     QStringLiteral("qwindowtitle"),
                                     QStringLiteral("style"),
                                     QStringLiteral("stylesheet"),
                                     QStringLiteral("session"),
                                     QStringLiteral("display"),
                                     QStringLiteral("geometry"),
                                     QStringLiteral("name"),
                                     QStringLiteral("title"),
                                     QStringLiteral("visual")};
const QStringList kQtSwitches = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                 QStringLiteral("nograb"),  QStringLiteral("dograb"),
                                 QStringLiteral("sync"),    QStringLiteral("testability")};

// The name of a Qt option without its dashes ("platform" for -platform and
// --platform), or "" for anything else.
QString qt_option_name(const QString& argument) {
  if (!argument.startsWith(QLatin1Char('-'))) return QString();
  QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
  if (name.startsWith(QStringLiteral("qmljsdebugger="))) return name;
  if (name.startsWith(QStringLiteral("style="))) return name;
  return kQtValueOptions.contains(name) || kQtSwitches.contains(name) ? name : QString();
}

bool take_value(const QString& name, const QString& value, AppOptions& options, QString& error) {
  if (name == QStringLiteral("--host")) {
    options.host_values << value;
  } else if (name == QStringLiteral("--engines-dir")) {
    if (value.isEmpty()) {
      error = QStringLiteral("--engines-dir 需要一个文件夹");
      return false;
    }
    options.engine_dirs.push_back(value.toStdString());
  } else if (name == QStringLiteral("--notice-url")) {
    if (!is_web_address(value.toStdString())) {
      error =
          QStringLiteral("--notice-url 需要 http:// 或 https:// 开头的网址，而不是“%1”").arg(value);
      return false;
    }
    options.notice_url = value.toStdString();
  } else {
    if (!is_valid_proxy(value.toStdString())) {
      error = QStringLiteral(
                  "--proxy 需要 [协议://][用户:密码@]主机[:端口]（协议为 http、https、socks4、"
                  "socks4a、socks5 或 socks5h），而不是“%1”")
                  .arg(QString::fromStdString(address_without_userinfo(value.toStdString())));
      return false;
    }
    options.proxy = value.toStdString();
  }
  return true;
}

}  // namespace

bool parse_app_options(const QStringList& arguments, AppOptions& options, QString& error) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    const QString name =
        argument.startsWith(QStringLiteral("--")) && equals > 0 ? argument.left(equals) : argument;
    if (name == QStringLiteral("-h") || name == QStringLiteral("--help")) {
      options.help = true;
    } else if (name == QStringLiteral("--demo") || name == QStringLiteral("--no-notice") ||
               name == QStringLiteral("--no-library") || name == QStringLiteral("--version")) {
      if (name != argument) {
        error = QStringLiteral("%1 不带取值").arg(name);
        return false;
      }
      bool& flag = name == QStringLiteral("--demo")         ? options.demo
                   : name == QStringLiteral("--no-notice")  ? options.no_notice
                   : name == QStringLiteral("--no-library") ? options.no_library
                                                            : options.version;
      flag = true;
    } else if (const QString qt = qt_option_name(argument); !qt.isEmpty()) {
      if (kQtValueOptions.contains(qt)) ++i;  // its value, when there is one
    } else if (kValueOptions.contains(name)) {
      QString value;
      if (name != argument) {
        value = argument.mid(equals + 1);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      } else {
        error = QStringLiteral("%1 缺少取值").arg(name);
        return false;
      }
      if (!take_value(name, value, options, error)) return false;
    } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
      error = QStringLiteral("未知的选项：%1（korvane --help 列出全部选项）").arg(argument);
      return false;
    } else {
      error = QStringLiteral("多余的参数：%1（korvane 不带关键字启动）").arg(argument);
      return false;
    }
  }
  return true;
}

bool read_host_options(const QStringList& values, const EngineCatalogue& engines,
                       HostOverrides& hosts, QString& error) {
  for (const QString& value : values) {
    if (!parse_host_override(value.toStdString(), engines, hosts)) {
      error = QStringLiteral("--host 需要 N=主机[:端口]，N 为 1 到 %1 或引擎的名称，而不是“%2”")
                  .arg(static_cast<int>(engines.size()))
                  .arg(QString::fromStdString(address_without_userinfo(value.toStdString())));
      return false;
    }
  }
  return true;
}

QString app_usage() {
  return QStringLiteral(
      "用法：korvane [选项]\n"
      "KorvaneBT资源搜索器：搜索 BitTorrent 索引站点。\n"
      "\n"
      "选项：\n"
      "  --demo                在本机启动演示站点，并让内置引擎搜索它们\n"
      "  --host N=主机[:端口]  把第 N 个引擎（编号或名称）指向这个站点；可重复\n"
      "  --engines-dir 文件夹  另从这个文件夹读取引擎定义（*.json）；可重复\n"
      "  --proxy 代理地址      搜索经由这个代理（如 socks5://127.0.0.1:1080），\n"
      "                        优先于设置文件里的代理；空值则只看 http_proxy 等环境变量\n"
      "  --notice-url 网址     启动时从这个网址读取公告与更新信息\n"
      "  --no-notice           启动时不读取公告，也不检查更新\n"
      "  --no-library          这次运行的搜索结果不存入本地库\n"
      "  -h, --help            显示这段说明\n"
      "  --version             显示版本\n"
      "\n"
      "引擎的主机与代理也可以在窗口里设置：右键点击引擎框，选“引擎设置…”。\n");
}

}  // namespace korvane
