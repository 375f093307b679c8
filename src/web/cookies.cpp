/*
 * Cookie text helpers built on one splitter. merge_cookies strips spaces from both texts and
 * splits them at ";". It puts the returned pieces first, then each kept piece whose name is not
 * yet in the list. It drops pieces ending in "=deleted", joins the rest with "; " and removes
 * exact repeats.
 */
#include "web/cookies.h"

#include <string>

#include "text/text_utils.h"

namespace korvane {
namespace {

// A piece ending in this marks a cookie the response removed.
constexpr std::string_view kDeleted = "=deleted";

}  // namespace

std::vector<std::string> split_pieces(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  if (separator.empty()) return {std::string(text)};
  size_t at = 0;
  for (size_t hit; (hit = text.find(separator, at)) != std::string_view::npos;) {
    pieces.emplace_back(text.substr(at, hit - at));
    at = hit + separator.size();
  }
  // Text after the last separator counts only when it is non-empty, so "a;" gives the one piece
  // "a".
  if (at < text.size()) pieces.emplace_back(text.substr(at));
  return pieces;
}

std::string cookie_name(std::string_view piece) {
  size_t equals = piece.find('=');
  // For " sid =abc=d" the name is "sid": only the first "=" splits the piece.
  return std::string(
      trim_spaces(equals == std::string_view::npos ? piece : piece.substr(0, equals)));
}

bool contains_cookie_name(const std::vector<std::string>& pieces, std::string_view name) {
  for (const std::string& piece : pieces) {
    if (cookie_name(piece) == name) return true;
  }
  return false;
}

int index_of_text(const std::vector<std::string>& list, std::string_view text) {
  for (size_t i = 0; i < list.size(); ++i) {
    // The index is 1-based, so callers compare against -1 and never against 0.
    if (list[i] == text) return static_cast<int>(i) + 1;
  }
  return -1;
}

std::string remove_repeated_pieces(std::string_view text, std::string_view separator) {
  std::vector<std::string> seen;
  std::string out;
  for (std::string& piece : split_pieces(text, separator)) {
    // Pieces are compared by their whole text, so "b=3; b=4" keeps both pieces.
    if (index_of_text(seen, piece) != -1) continue;
    out.append(piece).append(separator);
    seen.push_back(std::move(piece));
  }
  // This drops the separator appended after the last piece.
  if (!out.empty()) out.resize(out.size() - separator.size());
  return out;
}

std::string merge_cookies(std::string& cookies, std::string& returned_cookies) {
  // Both inputs are overwritten, so the caller's returned text loses its spaces too.
  cookies = remove_spaces(cookies);
  returned_cookies = remove_spaces(returned_cookies);
  std::vector<std::string> working = split_pieces(returned_cookies, ";");
  for (std::string& piece : split_pieces(cookies, ";")) {
    // Each kept piece that is added joins working, so of several kept pieces with one name only
    // the first stays. Returned pieces are never compared with each other.
    if (!contains_cookie_name(working, cookie_name(piece))) working.push_back(std::move(piece));
  }
  std::string merged;
  for (const std::string& piece : working) {
    // Deleted pieces are dropped only after merging. A returned "a=deleted" has by then kept out
    // the stored "a=1", so both vanish.
    if (piece.ends_with(kDeleted)) continue;
    merged.append(piece).append("; ");
  }
  if (!merged.empty()) merged.resize(merged.size() - 2);
  // For returned "b=3; b=3" the repeat goes, leaving "b=3".
  cookies = remove_repeated_pieces(merged, "; ");
  return cookies;
}

}  // namespace korvane
