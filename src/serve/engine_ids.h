// The engines' ids in the server's paths: a stable slug of each label.
#ifndef KORVANE_SERVE_ENGINE_IDS_H_
#define KORVANE_SERVE_ENGINE_IDS_H_

#include <string>
#include <string_view>
#include <vector>

#include "engine/search_engine.h"

namespace korvane {

// The id of "all" the engines.
inline constexpr std::string_view kAllEnginesId = "all";

// One id per engine, in catalogue order: the label's ASCII letters (lower
// case) and digits, each run of anything else one hyphen, none at either
// end. A label with any other letter than ASCII (a Chinese one: "引擎1")
// takes the name of its definition file without ".json" ("engine1") the
// same way, since the slug of the label would drop its words. An id that
// is empty or "all" becomes "engine"; one taken already gets "-2", "-3"…
// The ids depend on the labels, the files and their order only, so they are
// the same from one run to the next.
std::vector<std::string> engine_ids(const EngineCatalogue& engines);

// The slug of `text` as engine_ids makes it.
std::string slug(std::string_view text);

}  // namespace korvane

#endif  // KORVANE_SERVE_ENGINE_IDS_H_
