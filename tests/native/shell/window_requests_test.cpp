// The checks of dialog, window and webview arguments that both hosts share,
// seen through a real quarrow-headless, and the extension a save dialog adds.
#include <gtest/gtest.h>

#include "shell/window_requests.h"
#include "support/headless_client.h"
#include "support/temp_home.h"

namespace quarrow {
namespace {

using nlohmann::json;
using testing::HeadlessClient;

// The error is compared by its start only. Entries that end in ": " fix the argument and the
// command and leave the wording of the cause open.
struct Refusal {
  std::string cmd;
  json args;
  std::string error_start;
};

// One process answers all the requests in turn, so a refusal must also leave it able to serve the
// next one and to exit with 0.
TEST(WindowRequests, TheHeadlessHostRefusesWhatTheWindowRefuses) {
  testing::TempHome home;
  HeadlessClient core;
  // The braces decide the JSON shape: a list of pairs that start with a text becomes an object,
  // and one more pair of braces around it makes an array. So {{{"name", "CSV"}}} is an array with
  // one filter that lacks its extensions. An entry about a later argument gives a valid label
  // first, as in "print" with a foreign url, because a missing label would be refused instead.
  const std::vector<Refusal> refused = {
      {"dialog|open", {{"filters", "vrno"}}, "invalid args `filters` for command `open`: expected an array of {name, extensions}"},
      {"dialog|save", {{"filters", {{{"name", "CSV"}}}}}, "invalid args `filters` for command `save`: each filter needs a name"},
      {"dialog|open", {{"filters", {{{"name", "x"}, {"extensions", {1}}}}}}, "invalid args `filters` for command `open`: extensions must be texts"},
      {"dialog|open", {{"multiple", "yes"}}, "invalid args `multiple` for command `open`: "},
      {"dialog|save", {{"defaultPath", 7}}, "invalid args `defaultPath` for command `save`: "},
      {"window|set_theme", {{"theme", "blue"}}, "invalid args `theme` for command `set_theme`: unknown variant `blue`"},
      {"window|set_theme", {{"theme", 1}}, "invalid args `theme` for command `set_theme`: "},
      {"webview|set_webview_zoom", {{"value", 0}}, "invalid args `value` for command `set_webview_zoom`: the zoom must be above 0"},
      {"webview|set_webview_zoom", {{"value", -1.5}}, "invalid args `value` for command `set_webview_zoom`: the zoom must be above 0"},
      {"webview|set_webview_zoom", json::object(),
       "invalid args `value` for command `set_webview_zoom`: command set_webview_zoom missing required key value"},
      {"webview|set_webview_zoom", {{"value", "1.2"}}, "invalid args `value` for command `set_webview_zoom`: "},
      {"webview|create_webview_window", {{"url", "print.html"}},
       "invalid args `label` for command `create_webview_window`: command create_webview_window missing required key label"},
      {"webview|create_webview_window", {{"label", "print window"}}, "window labels may hold only letters, digits and -/:_ : print window"},
      {"webview|create_webview_window", {{"label", "print"}, {"url", "https://example.com/"}}, "not a page of the app: https://example.com/"},
      {"webview|create_webview_window", {{"label", "print"}, {"center", "yes"}}, "invalid args `center` for command `create_webview_window`: "},
      {"window|destroy", {{"label", 3}}, "invalid args `label` for command `destroy`: "},
      {"webview|set_print_title", json::object(), "invalid args `title` for command `set_print_title`: "},
  };
  for (const auto& [cmd, args, error_start] : refused) {
    json reply = core.call(cmd, args);
    // This has to stop the test: reading "err" from a reply without it would add a null, and
    // get<std::string> would then throw.
    ASSERT_TRUE(reply.contains("err")) << cmd << " " << args.dump() << ": " << reply.dump();
    EXPECT_TRUE(reply["err"].get<std::string>().starts_with(error_start)) << cmd << " " << args.dump() << ": " << reply["err"];
  }
  // A bytes payload has no keys at all, so the refusal names a key the call never mentioned. If
  // the call were accepted, value() would give an empty text and the comparison would fail without
  // throwing.
  EXPECT_EQ(core.call_bytes("dialog|open", "raw").value("err", ""),
            "invalid args `title` for command `open`: command open expected a value for key title but the IPC call used a bytes payload");

  // What the page sends when it works: theme and zoom as the preferences give
  // them, the print window, the window controls.
  const std::vector<std::pair<std::string, json>> accepted = {
      {"window|set_theme", {{"theme", nullptr}}},
      {"window|set_theme", {{"theme", "dark"}}},
      {"webview|set_webview_zoom", {{"value", 1.3}}},
      {"webview|create_webview_window",
       {{"label", "print"}, {"url", "print.html"}, {"title", "인쇄"}, {"width", 980}, {"height", 780}, {"center", true}, {"parent", "main"}}},
      {"window|destroy", {{"label", "print"}}},
      {"webview|set_print_title", {{"title", "Volcanoes · 문제지"}}},
      {"window|minimize", json::object()},
      {"window|close", json::object()},
  };
  for (const auto& [cmd, args] : accepted) {
    json reply = core.call(cmd, args);
    // contains comes first because reading a missing "ok" from a json that is not const adds it as
    // null, and a reply without "ok" would then pass as a null answer.
    EXPECT_TRUE(reply.contains("ok") && reply["ok"].is_null()) << cmd << ": " << reply.dump();
  }
  // The last request above was window|close, and the program must still end in its regular way.
  EXPECT_EQ(core.finish(), 0);
}

// Each dialog takes the answer set just before it by headless|dialog, so the two calls stay in
// pairs and in this order.
TEST(WindowRequests, SaveDialogAnswersGetTheFirstFiltersExtension) {
  testing::TempHome home;
  HeadlessClient core;
  // An array with one filter object, the form in which the page sends filters.
  const json csv = {{{"name", "CSV"}, {"extensions", {"csv"}}}};
  core.call("headless|dialog", {{"answer", "/tmp/records/내 기록"}});
  EXPECT_EQ(core.call("dialog|save", {{"defaultPath", "records.csv"}, {"filters", csv}})["ok"], "/tmp/records/내 기록.csv");
  // An open dialog's choice is the learner's file as it is.
  core.call("headless|dialog", {{"answer", "/tmp/records/내 기록"}});
  // The answer and the filters are those of the save above; the command alone decides whether
  // ".csv" is added.
  EXPECT_EQ(core.call("dialog|open", {{"filters", csv}})["ok"], "/tmp/records/내 기록");
  core.call("headless|dialog", {{"answer", nullptr}});
  // A null answer must stay null and not turn into a file name made of the extension alone.
  EXPECT_TRUE(core.call("dialog|save", {{"filters", csv}})["ok"].is_null());
}

TEST(WindowRequests, DefaultExtensionOnlyForANameWithoutOne) {
  // Two filters, to show that only the first one supplies an extension: "rec" becomes "rec.mp3",
  // while "rec.wav" keeps its own although the first filter is MP3.
  const std::vector<FileFilter> audio = {{"MP3", {"mp3"}}, {"WAV", {"wav"}}};
  const std::vector<FileFilter> csv = {{"CSV", {"csv"}}};
  struct Case {
    std::string path;
    std::vector<FileFilter> filters;
    std::string expected;
  };
  // What counts as an extension is a dot inside the last path part with text after it. "report."
  // therefore gets "csv" without a second dot, the leading dot of ".hidden" belongs to the name,
  // and the dot in the folder "d.v2" is ignored. An extension foreign to the filter, as in
  // "notes.txt", is kept. The path stays unchanged when the first filter offers nothing usable: no
  // filter, no extensions, "*", or a text with a path separator such as "../x".
  const std::vector<Case> cases = {
      {"/d/내 기록", csv, "/d/내 기록.csv"},
      {"/d/rec", audio, "/d/rec.mp3"},
      {"/d/rec.wav", audio, "/d/rec.wav"},
      {"/d/notes.txt", csv, "/d/notes.txt"},
      {"/d/report.", csv, "/d/report.csv"},
      {"/d/.hidden", csv, "/d/.hidden.csv"},
      {"/d.v2/name", csv, "/d.v2/name.csv"},
      {"/d/name", {}, "/d/name"},
      {"/d/name", {{"all", {}}}, "/d/name"},
      {"/d/name", {{"all", {"*"}}}, "/d/name"},
      {"/d/name", {{"odd", {"../x"}}}, "/d/name"},
  };
  for (const auto& [path, filters, expected] : cases) EXPECT_EQ(with_default_extension(path, filters), expected) << path;
}

}  // namespace
}  // namespace quarrow
