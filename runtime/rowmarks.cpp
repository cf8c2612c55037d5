#include "runtime/rowmarks.h"

#include <cstring>

#include "runtime/bytes.h"

namespace zt {

namespace {

bool ismark(char c) { return c == rowcutmark || c == fileonlymark || c == rowmarkend; }

// Calls shown(c, mark) for each byte of the console's copy in order; mark tells the
// overflow mark from a byte of the text.
template <class F>
void walkconsolecopy(const std::string& text, F shown) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == rowcutmark || c == fileonlymark) {
            if (c == rowcutmark) shown(overflowbyte, true);
            const size_t end = text.find(rowmarkend, i + 1);
            if (end == std::string::npos) return;
            i = end;
        } else if (c != rowmarkend) {
            shown(c, false);
        }
    }
}

}  // namespace

// Every line written passes here: the library's scan of a whole line for one byte is
// many times quicker than a test of each byte.
bool hasrowmarks(const std::string& text) {
    const void* const p = text.data();
    return std::memchr(p, rowcutmark, text.size()) != nullptr || std::memchr(p, fileonlymark, text.size()) != nullptr ||
           std::memchr(p, rowmarkend, text.size()) != nullptr;
}

std::string consolecopy(const std::string& text) {
    if (!hasrowmarks(text)) return text;
    std::string copy;
    copy.reserve(text.size());
    walkconsolecopy(text, [&](char c, bool) { copy.push_back(c); });
    return copy;
}

std::string filecopy(const std::string& text) {
    if (!hasrowmarks(text)) return text;
    std::string copy;
    copy.reserve(text.size());
    for (const char c : text)
        if (!ismark(c)) copy.push_back(c);
    return copy;
}

void consolecopyend(const std::string& text, size_t& length, bool& closed) {
    length = 0;
    closed = false;
    walkconsolecopy(text, [&](char, bool mark) {
        ++length;
        closed = mark;
    });
}

char lastfilebyte(const std::string& text) {
    for (size_t i = text.size(); i > 0; --i)
        if (!ismark(text[i - 1])) return text[i - 1];
    return '\0';
}

}  // namespace zt
