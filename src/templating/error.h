// The one error value of prompt rendering. Each kind carries its payload's display text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace vt::templating {

class TarvoError {
 public:
  enum class Kind : std::uint8_t { JsonError, LiquidError, JinjaError, ValidationError };

  // The JSON reader's or writer's failure, by its display text.
  static TarvoError json_error(std::string payload) {
    return {Kind::JsonError, std::move(payload)};
  }
  // The Liquid engine's failure, by its display text.
  static TarvoError liquid_error(std::string payload) {
    return {Kind::LiquidError, std::move(payload)};
  }
  // The Jinja engine's failure, by its display text.
  static TarvoError jinja_error(std::string payload) {
    return {Kind::JinjaError, std::move(payload)};
  }
  static TarvoError validation_error(std::string message) {
    return {Kind::ValidationError, std::move(message)};
  }

  Kind kind() const { return kind_; }
  const std::string& payload() const { return payload_; }

  // The kind's prefix followed by the payload: "Template validation error: {}" and the like.
  std::string display() const;

 private:
  TarvoError(Kind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}

  Kind kind_;
  std::string payload_;
};

}  // namespace vt::templating
