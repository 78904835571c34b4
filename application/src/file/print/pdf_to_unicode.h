#pragma once

#include <functional>
#include <optional>
#include <string>

namespace app::pdfdoc {

// Rewrites the ToUnicode map of one font of a PDF's first page, and that page's content stream.
// `fontOf` is given the page's content stream and names the font's resource (without the slash),
// or nothing to leave the PDF as it is; `rewrite` is given that font's ToUnicode map and answers
// the new one, or nothing; `rewriteContent` (when given) is given the content stream and the
// font's name and answers the new stream. Answers the rewritten PDF, or nothing when the PDF is
// left as it is (`error` then says why when it could not be read or written).
std::optional<std::string> rewriteFirstPageToUnicode(
    const std::string& pdf, const std::function<std::optional<std::string>(const std::string& content)>& fontOf,
    const std::function<std::optional<std::string>(const std::string& toUnicode)>& rewrite, std::string* error,
    const std::function<std::string(const std::string& content, const std::string& font)>& rewriteContent = {});

}  // namespace app::pdfdoc
