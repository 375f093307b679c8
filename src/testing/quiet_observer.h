// A search observer for tests that look at a search through its own
// accessors (rows(), health()) once it has ended, not through its calls.
#ifndef KORVANE_TESTING_QUIET_OBSERVER_H_
#define KORVANE_TESTING_QUIET_OBSERVER_H_

#include <string>

#include "search/search_run.h"

namespace korvane::test_servers {

class QuietObserver : public SearchObserver {
 public:
  void on_rows(int, const ResultTable&) override {}
  void on_progress(const SearchProgress&) override {}
  void on_page_cap(int, int) override {}
  void on_finished(SearchOutcome, const std::string&) override {}
};

}  // namespace korvane::test_servers

#endif  // KORVANE_TESTING_QUIET_OBSERVER_H_
