// The one error type: what every operation that can fail returns.
#pragma once

#include <string>
#include <utility>

namespace vorlan {

// What every operation that can fail returns: no text on success, else the text to show. Results come
// back through out-parameters. The compiler insists that it is looked at; a caller that lets an error go
// on purpose says so with (void) and why.
class [[nodiscard]] Error {
  public:
    Error() = default;
    Error(std::string text) : text_(std::move(text)) {}
    Error(const char* text) : text_(text) {}

    explicit operator bool() const { return !text_.empty(); }  // true on failure
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

}  // namespace vorlan
