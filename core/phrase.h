#pragma once

#include <charconv>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace core {

// Builds a short text in a buffer of N bytes on the stack, so that the only allocation is the
// result's own (none for texts that fit the small-string buffer). Appending never writes past
// the buffer: a text that outgrows it continues in a heap string and still comes out whole.
template <std::size_t N>
class Phrase {
public:
    void Append(int value) {
        if (!spilled_) {
            const auto [ptr, ec] = std::to_chars(end_, buf_ + N, value);
            if (ec == std::errc()) {
                end_ = ptr;
                return;
            }
        }
        char digits[std::numeric_limits<int>::digits10 + 2];  // every digit and the sign
        const auto written = std::to_chars(digits, digits + sizeof digits, value).ptr;
        Append(std::string_view(digits, static_cast<std::size_t>(written - digits)));
    }

    void Append(std::string_view text) {
        if (text.empty()) return;
        if (!spilled_ && text.size() <= static_cast<std::size_t>(buf_ + N - end_)) {
            std::memcpy(end_, text.data(), text.size());
            end_ += text.size();
            return;
        }
        if (!spilled_) {
            heap_.assign(buf_, Used());
            spilled_ = true;
        }
        heap_.append(text);
    }

    std::string Str() const { return spilled_ ? heap_ : std::string(buf_, Used()); }

private:
    std::size_t Used() const { return static_cast<std::size_t>(end_ - buf_); }

    char buf_[N];
    char* end_ = buf_;
    bool spilled_ = false;
    std::string heap_;
};

}  // namespace core
