// Times the reader of outside JSON against nlohmann::json::parse of the same
// bytes in the same run: a manifest of 700,000 members and a set of ordinary
// questions, each about 8 MiB. Built and run by bench/json-parse.sh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/json_parse.h"

namespace {

using Clock = std::chrono::steady_clock;
// 8,387,584 bytes, 1 KiB short of 8 MiB; both generated texts end at or below this size.
constexpr std::size_t k_target_bytes = 8 * 1024 * 1024 - 1024;

std::string wide_manifest() {
  std::string text = R"({"format":1,"app":"bench")";
  char member[32];
  for (int i = 0; i < 700000; ++i) {
    // Six-digit names and one-digit values make every member 11 bytes, so 700,000 of them take
    // 7,700,000 bytes and no name repeats.
    std::snprintf(member, sizeof member, ",\"%06d\":%d", i, i % 10);
    text += member;
  }
  // The 10 subtracted bytes are the pad member's 8 opening characters, its closing quote and the
  // final brace, so the text comes to exactly k_target_bytes.
  if (text.size() + 12 < k_target_bytes) text += ",\"pad\":\"" + std::string(k_target_bytes - text.size() - 10, 'p') + "\"";
  return text + "}";
}

std::string question(int n) {
  std::string id = std::to_string(n);
  // Inside these raw strings the backslash sequences stay as two-character JSON escapes, which the
  // parsers have to decode.
  return R"({"id":"q)" + id + R"(","type":"academic","passage":"Glaciers retreat when summer melt exceeds winter )"
         R"(snowfall; the balance \"shifts\" over decades.\n빙하는 여름의 융해가 겨울 강설을 넘을 때 후퇴한다.",)"
         R"("prompt":"According to paragraph )" + id + R"(, why do glaciers retreat?","options":["Because )"
         R"(summer melt exceeds snowfall","Because the ice grows thicker","Because winters become longer",)"
         R"("Because rivers freeze"],"answer":0,"points":1,"audio":null,"explanation":"The passage says )"
         R"(that melting outpaces snowfall.","tags":["science","cause"],"timeLimit":35.5})";
}

std::string ordinary_set() {
  std::string text = R"({"section":"reading","title":"Bench set","version":3,"questions":[)";
  // The 2000 bytes leave room for one more question and the closing brackets.
  for (int n = 0; text.size() < k_target_bytes - 2000; ++n) {
    if (n > 0) text += ",";
    text += question(n);
  }
  return text + "]}";
}

template <class Parse>
double best_ms(int runs, Parse parse) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    parse();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

int compare(const char* name, const std::string& text, int runs) {
  // One untimed parse reports a refusal with its text, so that the timed parses below can
  // dereference the result unchecked.
  auto ours = quarrow::parse_json(text);
  if (!ours) {
    std::fprintf(stderr, "%s: %s\n", name, ours.error().c_str());
    return 1;
  }
  std::size_t members = 0;  // used, so that neither parse is left out
  // The parsed value is a temporary inside the lambda, so freeing it is timed as well, for both
  // parsers.
  double floor = best_ms(runs, [&] { members += nlohmann::json::parse(text).size(); });
  double measured = best_ms(runs, [&] { members += quarrow::parse_json(text)->size(); });
  // Still zero when runs is zero or negative, since then neither lambda was called.
  if (members == 0) return 1;
  std::printf("%-28s %5.2f MiB  parse_json %8.1f ms  nlohmann::json::parse %8.1f ms  ratio %.2f (target <= 2.00)\n",
              name, text.size() / 1048576.0, measured, floor, measured / floor);
  // 2 marks a missed target and 1 a failure; they are separate bits, so main can join both results
  // with |= and a status of 3 means one of each.
  return measured <= 2 * floor ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  int status = compare("manifest, 700,000 members", wide_manifest(), runs);
  status |= compare("set of ordinary questions", ordinary_set(), runs);
  return status;
}
