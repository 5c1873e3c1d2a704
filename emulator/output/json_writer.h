// A small writer of JSON text for the tool's --json reports: objects, arrays, strings (UTF-8,
// escaped as JSON requires), whole numbers, booleans and null, with commas placed for the caller.
// Output is one line; key order is the order written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace emulator {

class JsonWriter {
  public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // The key of the next value inside an object.
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(std::uint64_t number);
    JsonWriter& value(int number) { return value(static_cast<std::int64_t>(number)); }
    JsonWriter& value(bool flag);
    JsonWriter& null();

    const std::string& text() const { return text_; }

  private:
    void beforeValue();

    std::string text_;
    // Per open object or array: whether a value was written in it yet.
    std::vector<bool> hasValue_;
    bool afterKey_ = false;
};

// `text` as a JSON string, quotes included.
std::string jsonString(std::string_view text);

}  // namespace emulator
