/*
 * Puts report text into a file's form, remembering between calls whether the mark is still due and
 * which character came last.
 */
#include "Console.h"

namespace tandemir::cli {

bool TextFormFile::write(std::string_view text) {
    std::string formed;
    if (!started_) {
        started_ = true;
        if (form_.byteOrderMark) formed = "\xEF\xBB\xBF";
    }
    if (!form_.crlf) {
        if (formed.empty()) return file_.write(text);
        return file_.write(formed + std::string(text));
    }
    formed.reserve(formed.size() + text.size() + text.size() / 16);
    for (char c : text) {
        // A '\r' ending one call and a '\n' opening the next stay one pair.
        if (c == '\n' && lastWritten_ != '\r') formed += '\r';
        formed += c;
        lastWritten_ = c;
    }
    return file_.write(formed);
}

}  // namespace tandemir::cli
