// Folding texts for "contains" matching the way a user expects: letter case
// ignored in every script, full-width and half-width forms alike ("ＵＢＵＮＴＵ"
// finds "ubuntu"), compatibility forms unified (NFKC case fold).
#ifndef KORVANE_TEXT_TEXT_FOLD_H_
#define KORVANE_TEXT_TEXT_FOLD_H_

#include <string>
#include <string_view>

namespace korvane {

// `text` (UTF-8; invalid bytes read as U+FFFD) in its NFKC case-folded form.
// Thread-safe.
std::string fold_for_matching(std::string_view text);

}  // namespace korvane

#endif  // KORVANE_TEXT_TEXT_FOLD_H_
