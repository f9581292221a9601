#pragma once
// Fixtures for set-file tests, made at test time: a raw zip writer that can
// lie in its headers (sizes, CRC, flags, method), audio-like bytes and their
// archived names, and a way to run an independent zip reader.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/audio_name.h"
#include "support/files.h"

namespace quarrow::testing {

struct RawEntry {
  RawEntry(std::string entry_name, std::string content, std::uint16_t compression = 0,
           std::optional<std::uint32_t> declared_crc = std::nullopt,
           std::optional<std::uint32_t> declared_length = std::nullopt, std::uint16_t flag_bits = 0)
      : name(std::move(entry_name)),
        data(std::move(content)),
        method(compression),
        crc(declared_crc),
        declared_size(declared_length),
        flags(flag_bits) {}

  std::string name;
  std::string data;                            // the real uncompressed content
  std::uint16_t method = 0;                    // 0 stored, 8 deflated, anything else as given
  std::optional<std::uint32_t> crc;            // declared CRC-32 (default: the real one)
  std::optional<std::uint32_t> declared_size;  // declared uncompressed size (default: the real one)
  std::uint16_t flags = 0;                     // general purpose bits (1 = encrypted)
};

inline std::string raw_deflate(const std::string& data) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Zip bytes with exactly the headers the entries ask for (no zip64; small fixtures only).
inline std::string raw_zip(const std::vector<RawEntry>& entries) {
  std::string out, central;
  auto put16 = [](std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  };
  auto put32 = [&](std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
  };
  for (const auto& e : entries) {
    std::string payload = e.method == 8 ? raw_deflate(e.data) : e.data;
    auto crc = e.crc.value_or(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()))));
    auto size = e.declared_size.value_or(static_cast<std::uint32_t>(e.data.size()));
    auto offset = static_cast<std::uint32_t>(out.size());
    auto header_fields = [&](std::string& s) {
      put16(s, 20);  // version needed
      put16(s, e.flags);
      put16(s, e.method);
      put16(s, 0);       // time 00:00:00
      put16(s, 0x21);    // date 1980-01-01
      put32(s, crc);
      put32(s, static_cast<std::uint32_t>(payload.size()));
      put32(s, size);
      put16(s, static_cast<std::uint32_t>(e.name.size()));
      put16(s, 0);  // extra length
    };
    put32(out, 0x04034b50);
    header_fields(out);
    out += e.name;
    out += payload;

    put32(central, 0x02014b50);
    put16(central, 20);  // version made by
    header_fields(central);
    put16(central, 0);  // comment length
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, offset);
    central += e.name;
  }
  auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, 0);
  return out;
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Bytes that sniff as MP3 ("ID3" first), the rest pseudo-random.
inline std::string fake_mp3(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng());
  bytes.replace(0, 3, "ID3");
  return bytes;
}

inline std::string audio_name_of(const std::string& bytes, const std::string& extension) {
  return archived_audio_name(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), extension);
}

struct CommandOutput {
  int status;
  std::string text;
};

inline CommandOutput run_shell(const std::string& command) {
  CommandOutput result{-1, {}};
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.text.append(chunk, n);
  result.status = ::pclose(pipe);
  return result;
}

inline std::string shell_quoted(const std::filesystem::path& path) { return std::string("'").append(path.string()).append("'"); }

// Names of the files directly inside a folder.
inline std::vector<std::string> folder_names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(dir, ec)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quarrow::testing
