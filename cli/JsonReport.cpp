/*
 * Builds the JSON that the tool prints for scripts, by joining strings rather than through a
 * document tree, so that dry-run actions can go out as they happen. A run's object is made of
 * jsonStart, the actions of JsonActionList with its end() in a dry run, and jsonEnd, in that
 * order; no piece but the last closes the object. Text that may hold arbitrary characters, such as
 * paths and messages, goes through jsonString.
 */
#include "JsonReport.h"

#include <cstdio>

#include "base/Utf8.h"

namespace tandemir::cli {

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        // Unsigned, because where char is signed a byte from 0x80 up would be negative and be
        // taken for a control character below.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            switch (c) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default: {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                }
            }
            ++i;
        } else if (const std::size_t length = utf8SequenceLength(text, i); length != 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Only one byte is replaced and skipped, so reading resumes at the very next byte: a,
            // 0xFF, b becomes a, U+FFFD, b.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out + "\"";
}

std::string jsonStart(bool dryRun) { return dryRun ? "{\"dryRun\":true,\"actions\":[" : "{\"dryRun\":false,"; }

void JsonActionList::onAction(RunAction action, const Path& path, std::uint64_t size) {
    std::string from;
    // The source is used only if it was told for this very path, and is then forgotten either way,
    // so it cannot stick to a later action.
    if (!from_.first.empty() && from_.first == path) from = ",\"from\":" + jsonString(from_.second);
    from_ = {};
    console_.out(std::string(first_ ? "\n" : ",\n") + "{\"action\":\"" + std::string(infoOf(action).name) +
                 "\",\"path\":" + jsonString(path) + ",\"size\":" + std::to_string(size) + from + "}");
    first_ = false;
}

std::string jsonEnd(SyncOutcome outcome, const std::string& message, const RunCounts& counts) {
    const char* outcomeName = outcome == SyncOutcome::Completed ? "completed"
                              : outcome == SyncOutcome::Stopped ? "stopped"
                                                                : "refused";
    std::string out = std::string("\"outcome\":\"") + outcomeName +
                      "\",\"message\":" + jsonString(message);
    if (outcome == SyncOutcome::Completed) {
        out += ",\"summary\":{";
        for (const auto& info : kRunActions) {
            // Each counter may end with a comma because bytesReclaimed always follows the loop.
            out += "\"" + std::string(info.countName) + "\":" + std::to_string(counts[info.action]) + ",";
        }
        out += "\"bytesReclaimed\":" + std::to_string(counts.bytesReclaimed) +
               ",\"linksFromDownloads\":" + std::to_string(counts.linksFromDownloads) + ",\"failures\":" + std::to_string(counts.failureCount) + "},\"failures\":" + jsonFailures(counts);
    }
    return out + "}\n";
}

// Gives [] when no failure was kept. The code is the system's own error number, and the message is
// derived from that same number.
std::string jsonFailures(const RunCounts& counts) {
    std::string out = "[";
    for (std::size_t i = 0; i < counts.failures.size(); ++i) {
        const auto& failure = counts.failures[i];
        out += std::string(i ? "," : "") + "{\"op\":\"" + fsOpName(failure.op) + "\",\"path\":" +
               jsonString(failure.path) + ",\"code\":" + std::to_string(failure.nativeError) +
               ",\"message\":" + jsonString(systemErrorText(failure.nativeError)) + "}";
    }
    return out + "]";
}

}  // namespace tandemir::cli
