// Compiled alone: qpdf's headers hold a vector of an incomplete type, which clang refuses in C++20
// (its destructor is instantiated where the type is not complete yet); this file keeps to C++17.
#include "pdf_to_unicode.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>
#include <vector>

namespace app::pdfdoc {

namespace {
// Decodes the stream through qpdf's general-purpose filters and copies the result, so the string
// outlives the buffer. A stream that can't be decoded throws, which the caller's catch turns into
// an error text.
std::string streamText(QPDFObjectHandle stream) {
  const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}
}  // namespace

std::optional<std::string> rewriteFirstPageToUnicode(
    const std::string& bytes, const std::function<std::optional<std::string>(const std::string& content)>& fontOf,
    const std::function<std::optional<std::string>(const std::string& toUnicode)>& rewrite, std::string* error,
    const std::function<std::string(const std::string& content, const std::string& font)>& rewriteContent) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // QPDF reads from this memory without copying it, so `bytes` must stay alive and unchanged
    // until the writer has finished.
    pdf.processMemoryFile("sheet", bytes.data(), bytes.size());
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (pages.empty()) return std::nullopt;
    QPDFObjectHandle page = pages.front().getObjectHandle();
    QPDFObjectHandle contents = page.getKey("/Contents");
    // An array of content streams ends here too, not only a missing entry. Like the other early
    // returns, it leaves `error` untouched, so the caller can tell a PDF left alone from one that
    // failed.
    if (!contents.isStream()) return std::nullopt;
    const std::string content = streamText(contents);
    const std::optional<std::string> font = fontOf(content);
    if (!font) return std::nullopt;
    QPDFObjectHandle fontDict = page.getKey("/Resources").getKey("/Font").getKey("/" + *font);
    QPDFObjectHandle toUnicode = fontDict.getKey("/ToUnicode");
    if (!toUnicode.isStream()) return std::nullopt;
    const std::optional<std::string> map = rewrite(streamText(toUnicode));
    if (!map) return std::nullopt;
    // The new map is plain text, so null filter and parameters replace the old ones; with the old
    // /Filter kept, a reader would try to decompress it.
    toUnicode.replaceStreamData(*map, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    if (rewriteContent)
      contents.replaceStreamData(rewriteContent(content, *font), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // The file ID is derived from the output's content instead of the time, and this must be set
    // before write().
    writer.setDeterministicID(true);
    writer.write();
    const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
  } catch (const std::exception& e) {
    // Exceptions thrown inside the callbacks land here as well as qpdf's own.
    if (error) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace app::pdfdoc
