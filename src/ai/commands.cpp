// Commands of this module, registered with the dispatcher: thin adapters from
// the page's arguments to the AI tool runs, the job table, keys and Gemini.
#include "ai/audio_eval.h"
#include "ai/completion.h"
#include "ai/job_table.h"
#include "ai/keys.h"
#include "ai/tool_status.h"
#include "ai/tts.h"
#include "shell/command_table.h"

namespace quarrow {
namespace {

using OptionalText = std::optional<std::string>;

// The ordered type keeps members in the order the reply builders inserted them, and -1 writes them
// on one line. With the `replace` handler a byte that is not valid UTF-8 becomes U+FFFD; the
// default handler would throw, and a tool's stray byte would then cost the whole answer.
CommandReply reply_ordered(const nlohmann::ordered_json& value) {
  return CommandReply::of_json_text(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// Runs `work` on a thread of its own and answers the call with its reply; what
// the work throws answers the call with an error, as the pool's commands do.
void answer_on_run_thread(std::string_view name, Responder reply, std::function<CommandReply()> work) {
  // The closure keeps `name` as a view, so the text behind it has to outlive the thread; the
  // callers in this file pass string literals. `reply` and `work` are moved in because the command
  // function returns long before the thread is done with them.
  ai::start_run_thread([name, reply = std::move(reply), work = std::move(work)] { reply(reply_guarded(name, work)); });
}

// The fields of a `CompleteRequest` object, with the protocol's argument error texts.
Result<ai::CompleteRequest> decode_complete_request(const CommandBody& body) {
  // The call has two levels: the outer body holds `req`, and that object is wrapped in a body of
  // its own so that the same `Args` reader can take its fields.
  auto req = Args(body, "ai_complete").required<Json>("req");
  if (!req) return fail(req.error());
  CommandBody inner{*req, {}};
  Args fields(inner, "ai_complete");
  ai::CompleteRequest request;
  auto provider = fields.required<std::string>("provider");
  auto model = fields.required<std::string>("model");
  auto cli_path = fields.optional<std::string>("cliPath");
  auto effort = fields.optional<std::string>("effort");
  auto speed = fields.optional<std::string>("speed");
  auto system = fields.required<std::string>("system");
  auto prompt = fields.required<std::string>("prompt");
  auto job = fields.optional<std::string>("job");
  // All eight fields are read first and their errors looked at afterwards; a null pointer stands
  // for a field that was read. The first error in this order is the one reported: with both
  // `model` and `prompt` missing, the page hears about `model`.
  for (const std::string* error : {provider ? nullptr : &provider.error(), model ? nullptr : &model.error(),
                                   cli_path ? nullptr : &cli_path.error(), effort ? nullptr : &effort.error(),
                                   speed ? nullptr : &speed.error(), system ? nullptr : &system.error(),
                                   prompt ? nullptr : &prompt.error(), job ? nullptr : &job.error()})
    if (error) return fail(*error);
  // Filled by position, so the order here must match the members of `CompleteRequest`. Neighbours
  // such as `effort` and `speed` have the same type, and the compiler would accept them swapped.
  return ai::CompleteRequest{*provider, *model, *cli_path, *effort, *speed, *system, *prompt, *job};
}

// Arguments are decoded before any thread starts, so a bad call is answered at once. The closure
// owns the decoded request and keeps nothing of `body`, which it may outlive.
void ai_complete(AppContext&, const CommandBody& body, Responder reply) {
  auto request = decode_complete_request(body);
  if (!request) return reply(CommandReply::failure(request.error()));
  answer_on_run_thread("ai_complete", std::move(reply), [request = std::move(*request)] {
    auto answer = ai::ai_complete(request);
    return answer ? reply_ordered(ai::complete_reply_json(*answer)) : CommandReply::failure(answer.error());
  });
}

// Unlike decode_complete_request, this stops reading at the first field that fails.
Result<ai::AudioRequest> decode_audio_request(const CommandBody& body) {
  auto req = Args(body, "ai_audio").required<Json>("req");
  if (!req) return fail(req.error());
  CommandBody inner{*req, {}};
  Args fields(inner, "ai_audio");
  ai::AudioRequest request;
  // Pairs each key with the member it fills. The order of the pairs decides which missing field is
  // reported first, and the pointers stay good because `request` lives until the return.
  for (auto [key, into] : {std::pair{"provider", &request.provider}, std::pair{"model", &request.model},
                           std::pair{"name", &request.name}, std::pair{"system", &request.system},
                           std::pair{"prompt", &request.prompt}}) {
    auto value = fields.required<std::string>(key);
    if (!value) return fail(value.error());
    *into = std::move(*value);
  }
  return request;
}

// Not in the job table: an evaluation ends with its reply or the client's time limit.
void ai_audio(AppContext& context, const CommandBody& body, Responder reply) {
  auto request = decode_audio_request(body);
  if (!request) return reply(CommandReply::failure(request.error()));
  // `context.ai` is captured by reference, so the context must stay alive until this thread has
  // ended; wait_for_run_threads is the way to wait for that. The same holds for the model list and
  // speech commands below.
  answer_on_run_thread("ai_audio", std::move(reply), [&state = context.ai, request = std::move(*request)] {
    auto answer = ai::ai_audio(state, request);
    return answer ? reply_ordered(ai::complete_reply_json(*answer)) : CommandReply::failure(answer.error());
  });
}

void ai_cli_status(AppContext&, const CommandBody& body, Responder reply) {
  Args args(body, "ai_cli_status");
  auto provider = args.required<std::string>("provider");
  if (!provider) return reply(CommandReply::failure(provider.error()));
  // `!path` means the argument could not be read, which is different from being left out; what
  // `*path` holds is passed on for ai::ai_cli_status to judge.
  auto path = args.optional<std::string>("path");
  if (!path) return reply(CommandReply::failure(path.error()));
  answer_on_run_thread("ai_cli_status", std::move(reply), [provider = *provider, path = *path] {
    auto status = ai::ai_cli_status(provider, path);
    return status ? reply_ordered(ai::cli_status_json(*status)) : CommandReply::failure(status.error());
  });
}

void ai_list_models(AppContext& context, const CommandBody& body, Responder reply) {
  Args args(body, "ai_list_models");
  auto provider = args.required<std::string>("provider");
  if (!provider) return reply(CommandReply::failure(provider.error()));
  auto cli_path = args.optional<std::string>("cliPath");
  if (!cli_path) return reply(CommandReply::failure(cli_path.error()));
  answer_on_run_thread("ai_list_models", std::move(reply), [&state = context.ai, provider = *provider, cli_path = *cli_path] {
    return reply_from(ai::ai_list_models(state, provider, cli_path));
  });
}

// The fields of a `TtsRequest` object, with the protocol's argument error texts.
Result<ai::TtsRequest> decode_tts_request(const CommandBody& body) {
  auto req = Args(body, "ai_tts").required<Json>("req");
  if (!req) return fail(req.error());
  CommandBody inner{*req, {}};
  Args fields(inner, "ai_tts");
  // Taken as raw JSON values, because each turn is an object whose own fields are decoded in the
  // loop below.
  auto turns = fields.required<std::vector<Json>>("turns");
  if (!turns) return fail(turns.error());
  auto voices = fields.required<std::map<std::string, std::string>>("voices");
  if (!voices) return fail(voices.error());
  auto model = fields.required<std::string>("model");
  if (!model) return fail(model.error());
  // Also filled by position, with the list of turns still empty.
  ai::TtsRequest request{{}, std::move(*voices), std::move(*model)};
  // The first bad turn fails the whole request, so a partly decoded one never leaves this
  // function. Turn contents come last: if `model` is missing and the second turn has no `text`,
  // the error names `model`. An empty list of turns passes here.
  for (const Json& value : *turns) {
    CommandBody turn_body{value, {}};
    Args turn(turn_body, "ai_tts");
    auto speaker = turn.required<std::string>("speaker");
    if (!speaker) return fail(speaker.error());
    auto text = turn.required<std::string>("text");
    if (!text) return fail(text.error());
    request.turns.push_back({std::move(*speaker), std::move(*text)});
  }
  return request;
}

// Not entered in the job table: a caller's cancel only stops its waiting.
void ai_tts(AppContext& context, const CommandBody& body, Responder reply) {
  auto request = decode_tts_request(body);
  if (!request) return reply(CommandReply::failure(request.error()));
  answer_on_run_thread("ai_tts", std::move(reply), [&state = context.ai, request = std::move(*request)] {
    auto answer = ai::ai_tts(state, request);
    return answer ? reply_ordered(ai::tts_reply_json(*answer)) : CommandReply::failure(answer.error());
  });
}

// From here on the commands return their reply instead of keeping a `Responder`. The id is looked
// up in ai_jobs(), the same table ai::ai_complete uses by default, which is how a cancel reaches a
// run started by another call.
std::optional<CommandReply> ai_cancel_job(AppContext&, const CommandBody& body) {
  auto job = Args(body, "ai_cancel_job").required<std::string>("job");
  if (!job) return CommandReply::failure(job.error());
  return reply_from(ai::ai_jobs().cancel_job(*job));
}

// Answers null once the argument is decoded; whether the table knew the id is not reported to the
// page.
std::optional<CommandReply> ai_end_job(AppContext&, const CommandBody& body) {
  auto job = Args(body, "ai_end_job").required<std::string>("job");
  if (!job) return CommandReply::failure(job.error());
  ai::ai_jobs().end_job(*job);
  return CommandReply::of(nullptr);
}

std::optional<CommandReply> ai_end_all_jobs(AppContext&, const CommandBody&) {
  ai::ai_jobs().kill_all_jobs(false);
  return CommandReply::of(nullptr);
}

std::optional<CommandReply> ai_set_key(AppContext&, const CommandBody& body) {
  Args args(body, "ai_set_key");
  auto provider = args.required<std::string>("provider");
  if (!provider) return CommandReply::failure(provider.error());
  auto key = args.required<std::string>("key");
  if (!key) return CommandReply::failure(key.error());
  return reply_from(ai::set_key(*provider, *key));
}

std::optional<CommandReply> ai_delete_key(AppContext&, const CommandBody& body) {
  auto provider = Args(body, "ai_delete_key").required<std::string>("provider");
  if (!provider) return CommandReply::failure(provider.error());
  return reply_from(ai::delete_key(*provider));
}

std::optional<CommandReply> ai_key_status(AppContext&, const CommandBody&) {
  // Started by the page on its own at every start: never unlocks the keyring.
  auto presence = ai::gemini_key_presence();
  if (!presence) return CommandReply::failure(presence.error());
  // A locked keyring is an ordinary answer with `locked` set, so the page can tell it from a
  // failed lookup, which takes the error path above.
  return CommandReply::of(Json{{"gemini", presence->stored}, {"locked", presence->locked}});
}

}  // namespace

// Commands that take a `Responder` go through add_deferred, since their answer comes later from a
// run thread; those that return a reply go through `add` with a kind that says where they run. The
// names are what the page calls, and each is repeated in its function's `Args` for the error
// texts, so rename both together.
void register_ai_commands(CommandTable& table) {
  table.add_deferred("ai_complete", ai_complete);
  table.add_deferred("ai_audio", ai_audio);
  table.add_deferred("ai_cli_status", ai_cli_status);
  table.add_deferred("ai_list_models", ai_list_models);
  table.add_deferred("ai_tts", ai_tts);
  table.add("ai_cancel_job", CommandKind::Async, ai_cancel_job);
  table.add("ai_end_job", CommandKind::Sync, ai_end_job);
  table.add("ai_end_all_jobs", CommandKind::Sync, ai_end_all_jobs);
  // The keyring may ask to unlock, so the key commands stay off the main thread.
  table.add("ai_set_key", CommandKind::AsyncOutside, ai_set_key);
  table.add("ai_delete_key", CommandKind::AsyncOutside, ai_delete_key);
  table.add("ai_key_status", CommandKind::AsyncOutside, ai_key_status);
}

}  // namespace quarrow
