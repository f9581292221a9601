#pragma once
// PDF files written by the tests: pages with text, pages without a text
// layer, and a page whose content stream inflates to hundreds of MiB.
#include <zlib.h>

#include <string>
#include <vector>

namespace quarrow::testing {

struct PdfStream {
  std::string data;
  bool deflated = false;
};

// A page that shows `text` in Helvetica.
inline PdfStream text_stream(const std::string& text) { return {"BT /F1 12 Tf 72 720 Td (" + text + ") Tj ET", false}; }

// A page with only a filled rectangle, as a scan without a text layer has.
inline PdfStream drawing_stream() { return {"0 0 1 rg 72 72 300 300 re f", false}; }

// `megabytes` MiB of spaces, deflated in pieces so the plain text never exists in memory.
inline PdfStream deflated_spaces(std::size_t megabytes) {
  z_stream z{};
  deflateInit(&z, 9);
  std::string piece(1u << 20, ' ');
  std::string out;
  std::vector<unsigned char> buffer(1u << 16);
  for (std::size_t i = 0; i <= megabytes; ++i) {
    bool last = i == megabytes;
    z.next_in = reinterpret_cast<Bytef*>(piece.data());
    z.avail_in = last ? 0 : static_cast<uInt>(piece.size());
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return {std::move(out), true};
}

// A complete PDF (catalog, page tree, one font, a page per stream) with a correct cross-reference table.
inline std::string make_pdf(const std::vector<PdfStream>& pages) {
  std::vector<std::string> objects;
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
    const PdfStream& stream = pages[i];
    objects.push_back("<< /Length " + std::to_string(stream.data.size()) +
                      (stream.deflated ? " /Filter /FlateDecode" : "") + " >>\nstream\n" + stream.data +
                      "\nendstream");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    std::string number = std::to_string(offset);
    pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace quarrow::testing
