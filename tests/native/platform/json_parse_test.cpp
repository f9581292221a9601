// The reader of outside JSON: member order, duplicate keys, the nesting
// bound, and the id finder used for lines that are not requests.
#include <gtest/gtest.h>

#include <string>

#include "platform/json_parse.h"

namespace quarrow {
namespace {

using Json = nlohmann::ordered_json;

std::string nested(std::size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(JsonParse, KeepsMemberOrderAndTheLastValueOfADuplicateAtItsFirstPlace) {
  auto small = parse_json(R"({"b":1,"a":2,"b":3,"c":{"z":1,"y":2}})");
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ(small->dump(), R"({"b":3,"a":2,"c":{"z":1,"y":2}})");

  // Large objects take the sorted path for duplicates; the result is the same.
  std::string text = "{";
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(39 - i) + "\":" + std::to_string(i) + ",";
  text += R"("k5":"again","k39":"last"})";
  auto large = parse_json(text);
  ASSERT_TRUE(large) << large.error();
  ASSERT_EQ(large->size(), 40u);
  EXPECT_EQ(large->begin().key(), "k39");
  EXPECT_EQ((*large)["k39"], "last");
  EXPECT_EQ((*large)["k5"], "again");
  EXPECT_EQ(std::next(large->begin(), 34).key(), "k5");
  EXPECT_EQ((*large)["k0"], 39);
}

TEST(JsonParse, NestingIsBoundedAtTheLimit) {
  EXPECT_TRUE(parse_json(nested(k_max_json_depth)));
  for (const std::string& text : {nested(k_max_json_depth + 1), nested(100000), "{\"a\":" + nested(k_max_json_depth) + "}"}) {
    auto parsed = parse_json(text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), "JSON nested deeper than " + std::to_string(k_max_json_depth) + " levels");
  }
  // An unclosed deep document is refused the same way, not read to its end.
  EXPECT_FALSE(parse_json(std::string(100000, '{')));
}

TEST(JsonParse, RefusesWhatIsNotOneJsonValue) {
  for (const char* text : {"", "{", "{\"a\":1,}", "[1] [2]", "nul", "\"\\ud800\"x", "1e999"}) {
    auto parsed = parse_json(text);
    EXPECT_FALSE(parsed) << text;
    if (!parsed) {
      EXPECT_FALSE(parsed.error().empty()) << text;
    }
  }
  auto scalar = parse_json(" 7 ");
  ASSERT_TRUE(scalar);
  EXPECT_EQ(*scalar, 7);
}

TEST(JsonParse, FindsATopLevelScalarWhereTheDocumentFails) {
  struct Case {
    std::string text;
    std::optional<Json> id;
  };
  const Case cases[] = {
      {R"({"id":5,"cmd":"x","args":)" + nested(100000) + "}", Json(5)},
      {R"({"cmd":"x","args":)" + nested(100000) + R"(,"id":"late"})", Json("late")},
      {R"({"id":7,"args":{"id":8}, broken)", Json(7)},
      {R"({"args":{"id":8}})", std::nullopt},
      {R"({"id":)" + nested(100000) + "}", std::nullopt},
      {R"([{"id":1}])", std::nullopt},
      {R"({"id":null})", Json(nullptr)},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = top_level_scalar(c.text, "id");
    EXPECT_EQ(found, c.id) << c.text.substr(0, 60);
  }
}

}  // namespace
}  // namespace quarrow
