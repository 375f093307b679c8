// The dialog 引擎设置: every engine of the window's catalogue with its host
// (and its mirrors beside it) and the file it comes from; the selected
// engine's host, saved to the
// settings file and handed to the window so that the next search uses it;
// the searches' proxy; and a check of the selected engine (its sample pages
// and a live search for a test word) that runs off the UI thread. A host is
// not saved while a search runs. Closing the dialog cancels a check in
// flight and waits for its thread. Under korvane --demo the dialog says that
// the hosts shown are the demo sites' and saves none. UI thread only.
#ifndef KORVANE_APP_ENGINE_SETTINGS_DIALOG_H_
#define KORVANE_APP_ENGINE_SETTINGS_DIALOG_H_

#include <QDialog>
#include <memory>

#include "app/settings/engine_check_run.h"
#include "app/settings/engine_settings_window.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QVBoxLayout;

namespace korvane {

// The test word the check starts with.
inline const char* const kDefaultCheckWord = "ubuntu";
// The host column's mark of an engine whose site is not set up.
inline const char* const kHostNotSetText = "（未设置）";
// Under korvane --demo: the line above the engine table, and what saving a
// host says.
inline const char* const kDemoHostsNote =
    "演示模式（korvane --demo）：内置引擎的主机是本次演示站点在 127.0.0.1 "
    "上的临时地址，只在这次运行中有效，不会保存到设置文件；正常启动时仍使用你设置的主机。";
inline const char* const kDemoNoSaveText = "演示模式下不保存主机：请正常启动 korvane 后再设置";

class EngineSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // `window` must outlive the dialog; `parent` is the dialog's parent widget.
  explicit EngineSettingsDialog(EngineSettingsWindow& window, QWidget* parent = nullptr);
  // Cancels a running check and joins its thread.
  ~EngineSettingsDialog() override;

  // The handlers of the buttons, public so that tests can drive them.
  void save_host();
  void save_proxy();
  // Saves how many rows of every search have their swarm checked.
  void save_swarm_rows();
  // Saves whether the swarm checks ask the DHT (the box 使用 DHT).
  void save_swarm_dht(bool dht);
  void start_check();

  // Selects row `index` of the engine table.
  void select_engine(int index);
  int selected_engine() const;
  bool check_running() const { return check_ != nullptr; }
  // The live check's request time-out; 10 seconds unless set.
  void set_check_timeout_seconds(int seconds) { check_timeout_seconds_ = seconds; }

  // The window calls it when a search starts or ends: no host is saved
  // while one runs.
  void update_save_state();

  void done(int result) override;

 Q_SIGNALS:
  // A check has ended and its result is on show.
  void check_finished();

 private:
  void build_controls();
  // The engine table 表格_引擎 under its title, added to `layout`.
  void build_engine_table(QVBoxLayout* layout);
  // The group boxes 所选引擎 (host, check word and the check's verdicts),
  // 搜索代理 and 种子检查.
  QGroupBox* build_engine_group();
  QGroupBox* build_proxy_group();
  QGroupBox* build_swarm_group();
  void fill_engine_table();
  void show_selected_engine();
  void show_message(const QString& text, bool fault);
  void show_check_result(const EngineCheckResult& result, const QString& proxy);
  void cancel_check();

  EngineSettingsWindow& window_;
  int check_timeout_seconds_ = 10;
  std::unique_ptr<EngineCheckRun> check_;

  QTableWidget* table_ = nullptr;
  QLineEdit* host_box_ = nullptr;
  QPushButton* save_host_button_ = nullptr;
  QLineEdit* word_box_ = nullptr;
  QPushButton* check_button_ = nullptr;
  QLabel* sample_verdict_ = nullptr;
  QLabel* live_verdict_ = nullptr;
  QPlainTextEdit* details_ = nullptr;
  QLineEdit* proxy_box_ = nullptr;
  QPushButton* save_proxy_button_ = nullptr;
  QSpinBox* swarm_rows_box_ = nullptr;
  QCheckBox* swarm_dht_box_ = nullptr;
  QLabel* settings_file_label_ = nullptr;
  QLabel* message_ = nullptr;
};

}  // namespace korvane

#endif  // KORVANE_APP_ENGINE_SETTINGS_DIALOG_H_
