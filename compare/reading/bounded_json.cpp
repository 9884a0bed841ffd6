// A SAX handler that builds the document as nlohmann's own does, but counts
// what it builds and refuses, at the value that breaks it, a bound no saved
// sweep comes near.
#include "reading/bounded_json.hpp"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "reading/json_cursor.hpp"

namespace pi_compare::saved_file {
namespace {

using json = nlohmann::json;

// What nlohmann's values cost on the heap, with the allocator's own words
// (16 bytes a block) and a vector's spare room (up to as much again)
// included; strings up to 15 bytes live inside their object.
constexpr std::size_t array_slot = 2 * sizeof(json);
constexpr std::size_t object_member =
    32 + sizeof(std::string) + sizeof(json) + 16;  // a tree node with its key
constexpr std::size_t container = 64;              // the vector or map itself
constexpr std::size_t short_string = 15;
constexpr std::size_t string_block = sizeof(std::string) + 16;

std::size_t heap_of(const std::string& text) {
  return text.size() > short_string ? text.size() + 1 + 16 : 0;
}

// How often the stop flag is read: a few thousand values parse in well
// under a millisecond.
constexpr std::size_t values_between_looks = 4096;

class bounded_builder {
 public:
  bounded_builder(std::size_t budget, const volatile std::sig_atomic_t* stop)
      : budget_(budget), stop_(stop) {}
  bounded_builder(const bounded_builder&) = delete;
  bounded_builder& operator=(const bounded_builder&) = delete;
  bounded_builder(bounded_builder&&) = delete;
  bounded_builder& operator=(bounded_builder&&) = delete;
  ~bounded_builder() { release(root_); }  // NOLINT(bugprone-exception-escape)

  json take() { return std::move(root_); }

  bool null() { return put(nullptr, 0); }
  bool boolean(bool value) { return put(value, 0); }
  bool number_integer(json::number_integer_t value) { return put(value, 0); }
  bool number_unsigned(json::number_unsigned_t value) { return put(value, 0); }
  bool number_float(json::number_float_t value, const std::string& /*text*/) {
    return put(value, 0);
  }
  bool string(std::string& value) {
    const std::size_t cost = string_block + heap_of(value);
    return put(std::move(value), cost);
  }
  bool binary(json::binary_t& /*value*/) {
    refuse(where(true), "binary data, which JSON text cannot hold");
  }

  bool start_object(std::size_t /*elements*/) { return open(json::object()); }
  bool start_array(std::size_t /*elements*/) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& name) {
    json& object = *stack_.back();
    if (object.contains(name)) {
      refuse(where(false),
             "the key " + in_quotes(name) +
                 " appears twice; a saved sweep names each field once");
    }
    spend(object_member + heap_of(name) - sizeof(json));
    keys_.back() = name;
    slot_ = &object[std::move(name)];
    return true;
  }

  template <typename Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const Exception& error) {
    throw error;
  }

 private:
  template <typename Value>
  bool put(Value&& value, std::size_t cost) {
    place(json(std::forward<Value>(value)), cost);
    return true;
  }

  // The new value's place: the root, the end of the open array, or the
  // member the last key made.
  json* place(json&& value, std::size_t cost) {
    look_at_stop();
    spend(cost + array_slot / 2);
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& open_value = *stack_.back();
    if (open_value.is_array()) {
      spend(array_slot / 2);
      open_value.get_ref<json::array_t&>().push_back(std::move(value));
      return &open_value.get_ref<json::array_t&>().back();
    }
    *slot_ = std::move(value);
    return slot_;
  }

  bool open(json&& empty) {
    if (stack_.size() >= deepest_nesting) {
      refuse(where(true),
             fmt::format("nested deeper than any saved sweep ({} levels at "
                         "most)",
                         deepest_nesting));
    }
    stack_.push_back(place(std::move(empty), container));
    keys_.emplace_back();
    return true;
  }

  bool close() {
    stack_.pop_back();
    keys_.pop_back();
    return true;
  }

  void spend(std::size_t bytes) {
    spent_ += bytes;
    if (spent_ > budget_) {
      refuse(where(true),
             fmt::format("more values than a saved sweep of this size holds "
                         "(loading would take more than {} MiB)",
                         budget_ >> 20U));
    }
  }

  void look_at_stop() {
    if (++values_ % values_between_looks != 0 || stop_ == nullptr) return;
    if (*stop_ != 0) throw parse_stopped(*stop_);
  }

  // The path of the open value, and with `next` of the value about to be
  // placed in it: "runs[3].report".
  [[nodiscard]] std::string where(bool next) const {
    std::string path;
    for (std::size_t level = 0; level < stack_.size(); ++level) {
      const bool last = level + 1 == stack_.size();
      if (last && !next) break;
      // Each open array's last item is the open value below it; the value
      // about to be placed follows the last item.
      const json& parent = *stack_[level];
      if (parent.is_array()) {
        path += "[" + std::to_string(parent.size() - (last ? 0 : 1)) + "]";
      } else {
        path = member_path(path, keys_[level]);
      }
    }
    return path;
  }

  [[noreturn]] static void refuse(const std::string& path,
                                  const std::string& what) {
    throw refusal(path.empty() ? what : path + ": " + what);
  }

  json root_;
  std::vector<json*> stack_;       // the open arrays and objects
  std::vector<std::string> keys_;  // each open object's current key
  json* slot_ = nullptr;           // where the open object's next value goes
  std::size_t budget_;
  std::size_t spent_ = 0;
  std::size_t values_ = 0;
  const volatile std::sig_atomic_t* stop_;
};

}  // namespace

json parse_bounded(std::string_view text,
                   const volatile std::sig_atomic_t* stop) {
  bounded_builder builder(budget_for(text.size()), stop);
  if (!json::sax_parse(text.begin(), text.end(), &builder)) {
    throw refusal("not JSON");  // not reached: every refusal throws
  }
  return builder.take();
}

// Recursive, but only as deep as parse_bounded lets a document nest; and
// only emptied containers are destroyed, which allocates and throws nothing.
// NOLINTNEXTLINE(misc-no-recursion,bugprone-exception-escape)
void release(json& document) noexcept {
  if (document.is_array()) {
    auto& items = document.get_ref<json::array_t&>();
    for (json& item : items) release(item);
    items.clear();
  } else if (document.is_object()) {
    auto& members = document.get_ref<json::object_t&>();
    for (auto& member : members) release(member.second);
    members.clear();
  }
  document = nullptr;
}

}  // namespace pi_compare::saved_file
