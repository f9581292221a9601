#pragma once
// The learner's text for a write that failed because the disk is full.
namespace quarrow {
inline constexpr const char* kDiskFullText = "저장 공간이 부족합니다. 공간을 비운 뒤 다시 시도하세요.";
}
