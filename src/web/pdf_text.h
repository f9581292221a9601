#pragma once
// PDF text through our helper program `quarrow-pdf-text`, which reads the PDF
// on its standard input under its own memory and CPU limits: a hostile file
// can crash or stall only the helper, never the program.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "web/web_state.h"

namespace quarrow::web {

inline constexpr std::size_t k_max_source_bytes = 31'457'280;  // 30 MiB, for pages and PDF files alike
inline constexpr std::string_view k_too_large_text = "파일이 너무 큽니다 (30MB 초과).";
inline constexpr std::string_view k_pdf_failure_prefix = "PDF 텍스트 추출 실패: ";

// The helper's exit status when an allocation failed under its memory limit.
inline constexpr int k_pdf_helper_memory_exit = 3;

struct PdfTextLimits {
  std::filesystem::path helper;  // empty: `quarrow-pdf-text` beside the running executable
  std::chrono::milliseconds deadline{60'000};
  std::size_t max_text = 64u << 20;
};

// The helper beside the running executable (/proc/self/exe).
std::filesystem::path default_pdf_helper();

// The pages' text, or "PDF 텍스트 추출 실패: " followed by the helper's error,
// "time limit", "memory limit", "text limit" or "ended by signal N".
Result<std::string> pdf_text(WebState& state, std::string_view pdf, const PdfTextLimits& limits = {});

// `extract_pdf_bytes`: the size limit, then pdf_text.
Result<std::string> extract_pdf_bytes(WebState& state, std::string_view pdf, const PdfTextLimits& limits = {});

}  // namespace quarrow::web
