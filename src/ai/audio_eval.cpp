#include "ai/audio_eval.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ai/keys.h"
#include "ai/providers.h"
#include "media/audio_archive.h"
#include "platform/base64.h"
#include "platform/fs.h"
#include "platform/huge_pages.h"
#include "platform/text.h"

namespace quarrow::ai {
namespace {

using nlohmann::json;

constexpr std::string_view k_models_prefix = "models/";

std::optional<std::uint64_t> token_count(const Json& usage, const char* key) {
  if (!usage.is_object() || !usage.contains(key)) return std::nullopt;
  const Json& value = usage[key];
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    return n >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(n)) : std::nullopt;
  }
  if (value.is_number_float()) {
    double n = value.get<double>();
    // 1e18 keeps the conversion exact and in range.
    if (std::isfinite(n) && n >= 0 && n < 1e18 && std::floor(n) == n) return static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

std::string answer_text(const Json& reply) {
  const Json::json_pointer at("/candidates/0/content/parts");
  if (!reply.is_object() || !reply.contains(at) || !reply.at(at).is_array()) return {};
  std::string text;
  for (const Json& part : reply.at(at))
    if (part.is_object() && part.contains("text") && part["text"].is_string()) text += part["text"].get<std::string>();
  return text;
}

// Bodies up to this size are kept for the next evaluation (a minute of speech
// is about 2.6 MB); a longer one gives its memory back.
constexpr std::size_t k_kept_body_limit = 16u << 20;

// An archived recording, opened when the request is checked and read only
// into the body: in pieces of whole base64 groups through one small buffer, so
// the recording is never held whole in fresh memory.
class ArchivedFile {
 public:
  static std::optional<ArchivedFile> open(const std::filesystem::path& path) {
    auto opened = open_regular_file(path);
    if (!opened) return std::nullopt;
    ArchivedFile file(*opened);
    struct stat info {};
    if (::fstat(file.fd_, &info) != 0) return std::nullopt;
    file.size_ = static_cast<std::size_t>(info.st_size);
    return file;
  }
  ArchivedFile(ArchivedFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
  ArchivedFile& operator=(ArchivedFile&&) = delete;
  ~ArchivedFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  std::size_t size() const { return size_; }

  // Appends the whole file as base64; false when it did not read as its size.
  bool append_base64(std::string& out) const {
    static constexpr std::size_t k_piece = 3 * 64 * 1024;
    thread_local std::vector<std::uint8_t> piece(k_piece);
    std::size_t done = 0;
    while (done < size_) {
      std::size_t filled = 0, want = std::min(k_piece, size_ - done);
      while (filled < want) {
        ssize_t n = ::read(fd_, piece.data() + filled, want - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // the file shrank while being read
        filled += static_cast<std::size_t>(n);
      }
      base64_encode_append(std::span(piece.data(), filled), out);
      done += filled;
    }
    return true;
  }

 private:
  explicit ArchivedFile(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::size_t size_ = 0;
};

}  // namespace

std::string bare_model_id(std::string model) {
  while (model.starts_with(k_models_prefix)) model.erase(0, k_models_prefix.size());
  return model;
}

AudioBodyParts audio_body_parts(const std::string& mime_type, const AudioRequest& request) {
  auto text = [](const std::string& value) { return json(value).dump(-1, ' ', false, json::error_handler_t::replace); };
  return {R"({"contents":[{"parts":[{"inline_data":{"data":")",
          R"(","mime_type":)" + text(mime_type) + R"(}},{"text":)" + text(request.prompt) +
              R"(}],"role":"user"}],"systemInstruction":{"parts":[{"text":)" + text(request.system) + "}]}}"};
}

Result<CompleteReply> read_audio_reply(const Json& reply, const std::string& model_id) {
  const Json::json_pointer block("/promptFeedback/blockReason");
  if (reply.is_object() && reply.contains(block) && reply.at(block).is_string())
    return fail("Gemini가 요청을 차단했습니다 (" + reply.at(block).get<std::string>() + ").");
  CompleteReply answer{answer_text(reply), model_id, std::nullopt, std::nullopt};
  if (reply.is_object() && reply.contains("usageMetadata")) {
    answer.input_tokens = token_count(reply["usageMetadata"], "promptTokenCount");
    answer.output_tokens = token_count(reply["usageMetadata"], "candidatesTokenCount");
  }
  if (is_blank(answer.text)) return fail("녹음에서 말소리를 알아듣지 못했습니다. 마이크를 확인하고 다시 녹음해 주십시오.");
  return answer;
}

Result<CompleteReply> ai_audio(const AiState& state, const AudioRequest& request) {
  auto resolved = resolve_archived_audio(request.name);
  if (!resolved) return fail(resolved.error());
  auto recording = ArchivedFile::open(resolved->path);
  if (!recording) return fail("녹음 파일을 찾을 수 없습니다.");
  if (request.provider != k_gemini) return fail("음성은 Gemini로만 보낼 수 있습니다.");
  if (is_blank(request.model)) return fail("음성 모델이 비어 있습니다. 설정 › AI › 음성에서 모델을 고르세요.");
  auto key = require_api_key();
  if (!key) return fail(key.error());
  const std::string model_id = bare_model_id(request.model);

  // The body is built in memory kept from the last evaluation when there is
  // some: touching fresh memory costs more here than writing the body.
  static std::mutex kept_mutex;
  static std::string kept_body;
  std::unique_lock kept(kept_mutex, std::try_to_lock);
  std::string body = kept ? std::move(kept_body) : std::string();
  const AudioBodyParts parts = audio_body_parts(resolved->mime_type, request);
  const std::size_t size = parts.head.size() + 4 * ((recording->size() + 2) / 3) + parts.tail.size();
  body.clear();
  if (body.capacity() < size) {
    std::string().swap(body);
    reserve_large(body, size);
  }
  body += parts.head;
  if (!recording->append_base64(body)) return fail("녹음 파일을 찾을 수 없습니다.");
  body += parts.tail;
  auto reply = state.gemini_post("/v1beta/models/" + path_segment(model_id) + ":generateContent", *key, body);
  if (kept && body.capacity() <= k_kept_body_limit) kept_body = std::move(body);
  if (!reply) return fail(reply.error());
  return read_audio_reply(*reply, model_id);
}

}  // namespace quarrow::ai
