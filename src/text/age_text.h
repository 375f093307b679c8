// How long ago something happened, in the user's words.
#ifndef KORVANE_TEXT_AGE_TEXT_H_
#define KORVANE_TEXT_AGE_TEXT_H_

#include <string>

namespace korvane {

// How long ago `then` was at `now` (both seconds since 1970), in the largest
// whole unit: "刚刚", "5 分钟前", "3 小时前", "2 天前"; a time in the future
// reads "刚刚".
std::string age_text(long long then, long long now);

}  // namespace korvane

#endif  // KORVANE_TEXT_AGE_TEXT_H_
