// JSON text parsed into a document within stated bounds: no structure
// deeper than a saved sweep nests, no key twice in one object, and no more
// memory than a budget; what breaks a bound is refused before it is built.
#pragma once

#include <csignal>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

namespace pi_compare::saved_file {

// A saved sweep nests six deep (root, runs, a run, its report, greetings,
// a greeting); a few levels more leave room for fields to come.
inline constexpr std::size_t deepest_nesting = 12;

// What the document may cost for each byte of its text, and beyond that a
// floor for small files. A sweep that pi_compare writes costs at most
// about 5.5 bytes per byte even with its JSON made compact (small objects
// such as the greetings cost the most per byte); a long array of small
// numbers, which no sweep holds, would cost 16.
inline constexpr std::size_t bytes_per_text_byte = 8;
inline constexpr std::size_t budget_floor_bytes = std::size_t{4} << 20U;

// What a document of text_bytes may cost, as parse_bounded counts it.
inline constexpr std::size_t budget_for(std::size_t text_bytes) {
  return budget_floor_bytes + bytes_per_text_byte * text_bytes;
}

// Thrown when the stop flag rose while parsing.
class parse_stopped : public std::runtime_error {
 public:
  explicit parse_stopped(int signal_number)
      : std::runtime_error("stopped"), signal(signal_number) {}
  int signal;
};

// The document, or throws: a refusal (reading/json_cursor.hpp) with the
// field's path in front ("runs[3]: the key \"stdout\" appears twice"),
// parse_stopped when the stop flag, looked at every few thousand values,
// rose, nlohmann's parse_error for text that is not JSON, std::bad_alloc.
nlohmann::json parse_bounded(std::string_view text,
                             const volatile std::sig_atomic_t* stop);

// Frees a document without allocating, so that running out of memory
// cannot strike while it is freed (nlohmann's own destructor sets up a
// stack the size of the largest array first). Leaves it null.
// NOLINTNEXTLINE(bugprone-exception-escape)
void release(nlohmann::json& document) noexcept;

// Holds a document and releases it however the scope ends.
class released_document {
 public:
  explicit released_document(nlohmann::json document)
      : document_(std::move(document)) {}
  released_document(const released_document&) = delete;
  released_document& operator=(const released_document&) = delete;
  released_document(released_document&&) = delete;
  released_document& operator=(released_document&&) = delete;
  // NOLINTNEXTLINE(bugprone-exception-escape)
  ~released_document() { release(document_); }
  [[nodiscard]] const nlohmann::json& get() const { return document_; }

 private:
  nlohmann::json document_;
};

}  // namespace pi_compare::saved_file
