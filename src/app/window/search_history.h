// The keywords searched in the window, newest first, without repeats, at
// most kMaxKeywords of them, kept in a JSON file ({"keywords": [...]}) so
// that they outlive the program. A missing file is an empty history; a file
// that cannot be read or holds something else is one too, noted in one line
// on standard error, and the next save replaces it. UI thread only.
#ifndef KORVANE_APP_SEARCH_HISTORY_H_
#define KORVANE_APP_SEARCH_HISTORY_H_

#include <QString>
#include <QStringList>
#include <string>

namespace korvane {

// $XDG_STATE_HOME/korvane/history.json, else ~/.local/state/korvane/history.json;
// "" when neither variable is set.
std::string default_history_file();

class SearchHistory {
 public:
  static constexpr int kMaxKeywords = 100;

  // Reads the history kept at `path`; "" keeps it in memory only.
  explicit SearchHistory(std::string path);

  // Puts `keyword`, without the white space around it, first: an earlier
  // copy goes, and the oldest beyond kMaxKeywords. Saves. A blank keyword
  // changes nothing.
  void add(const QString& keyword);
  // Forgets every keyword and saves.
  void clear();

  // Newest first.
  const QStringList& keywords() const { return keywords_; }
  const std::string& path() const { return path_; }

 private:
  void load();
  void save() const;

  std::string path_;
  QStringList keywords_;
};

}  // namespace korvane

#endif  // KORVANE_APP_SEARCH_HISTORY_H_
