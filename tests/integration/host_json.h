// A small JSON reader for the host's JSON lines in tests: objects, arrays,
// strings (with \uXXXX escapes), numbers, true/false/null. Throws
// std::runtime_error on malformed input, so a broken line fails the test.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace varn::host::test {

// Holds one parsed JSON value; arrays and objects sit behind shared_ptr so that Json can contain
// itself and copies stay cheap, and a default Json is null.
struct Json {
  using Object = std::map<std::string, Json>;
  using Array = std::vector<Json>;
  // The alternative held is the value's type; every number is a double, so an integer such as 42
  // reads back as 42.0.
  std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<Array>,
               std::shared_ptr<Object>>
      value = nullptr;

  bool isNull() const { return std::holds_alternative<std::nullptr_t>(value); }
  // These accessors throw std::bad_variant_access when the value holds another type, so a wrong
  // shape fails the test.
  double number() const { return std::get<double>(value); }
  const std::string& text() const { return std::get<std::string>(value); }
  const Object& object() const { return *std::get<std::shared_ptr<Object>>(value); }
  bool has(const std::string& key) const { return object().count(key) > 0; }
  // Unlike std::map's operator[], a missing key throws rather than inserting a member.
  const Json& operator[](const std::string& key) const {
    const auto& members = object();
    const auto found = members.find(key);
    if (found == members.end()) throw std::runtime_error("no member " + key);
    return found->second;
  }
};

class JsonReader {
 public:
  // Reads exactly one value; only spaces and tabs may follow it, so "1 2" fails with trailing
  // characters.
  static Json parse(std::string_view text) {
    JsonReader reader(text);
    Json value = reader.readValue();
    reader.skipSpace();
    if (reader.pos_ != text.size()) reader.fail("trailing characters");
    return value;
  }

 private:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // The message gives the byte offset and the whole text, so a failing test shows where the line
  // broke.
  [[noreturn]] void fail(const std::string& problem) const {
    throw std::runtime_error("JSON at " + std::to_string(pos_) + ": " + problem + " in " +
                             std::string(text_));
  }
  // Only space and tab count as blank, since each input is a single line; a newline between tokens
  // is a parse error.
  void skipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  // Every token read goes through here, so running out of text anywhere fails as an unexpected
  // end.
  char peek() {
    skipSpace();
    if (pos_ >= text_.size()) fail("unexpected end");
    return text_[pos_];
  }
  void expect(char c) {
    if (peek() != c) fail(std::string("expected ") + c);
    ++pos_;
  }
  // Does not skip blanks itself; readValue has already done so through peek.
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  Json readValue() {
    Json json;
    const char c = peek();
    if (c == '{') {
      auto object = std::make_shared<Json::Object>();
      ++pos_;
      // An empty object is accepted; a comma before the closing brace fails in readString, which
      // expects a quote, and a repeated key keeps its last value.
      if (peek() != '}') {
        while (true) {
          std::string key = readString();
          expect(':');
          (*object)[key] = readValue();
          if (peek() == ',') {
            ++pos_;
            continue;
          }
          break;
        }
      }
      expect('}');
      json.value = object;
    } else if (c == '[') {
      auto array = std::make_shared<Json::Array>();
      ++pos_;
      // A comma before the closing bracket sends the next readValue to the number branch, where it
      // fails as an unexpected character.
      if (peek() != ']') {
        while (true) {
          array->push_back(readValue());
          if (peek() == ',') {
            ++pos_;
            continue;
          }
          break;
        }
      }
      expect(']');
      json.value = array;
    } else if (c == '"') {
      json.value = readString();
    } else if (literal("true")) {
      json.value = true;
    } else if (literal("false")) {
      json.value = false;
    } else if (literal("null")) {
      json.value = nullptr;
    } else {
      // strtod needs a terminated string, so the rest is copied; for "-7.5,1" it stops after 4
      // characters and pos_ advances by 4.
      const std::string rest(text_.substr(pos_));
      char* end = nullptr;
      const double number = std::strtod(rest.c_str(), &end);
      if (end == rest.c_str()) fail("unexpected character");
      pos_ += static_cast<size_t>(end - rest.c_str());
      json.value = number;
    }
    return json;
  }

  std::string readString() {
    expect('"');
    std::string out;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      char c = text_[pos_++];
      // Raw bytes below 0x20 must arrive escaped.
      if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) fail("unfinished escape");
      c = text_[pos_++];
      switch (c) {
        case '"':
        case '\\':
        case '/':
          out += c;
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          if (pos_ + 4 > text_.size()) fail("short \\u escape");
          const unsigned code =
              static_cast<unsigned>(std::stoul(std::string(text_.substr(pos_, 4)), nullptr, 16));
          pos_ += 4;
          if (code >= 0x80) fail("only ASCII \\u escapes are expected");
          out += static_cast<char>(code);
          break;
        }
        default:
          fail("unknown escape");
      }
    }
    // The loop also ends at the end of the text, which means no closing quote was found.
    if (pos_ >= text_.size()) fail("unterminated string");
    ++pos_;
    return out;
  }

  // A view into the caller's text, which must outlive the reader; parse keeps both within one
  // call.
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace varn::host::test
