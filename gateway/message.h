// A fixed-size message builder for the gateway's errors. Modules may import
// nothing beyond malloc and free from the C library, so no snprintf.
#ifndef MEXSCHUR_GATEWAY_MESSAGE_H
#define MEXSCHUR_GATEWAY_MESSAGE_H

#include <stdint.h>

namespace gateway {

class Message {
public:
    Message &operator<<(const char *text)
    {
        while (*text && length_ + 1 < sizeof text_) text_[length_++] = *text++;
        text_[length_] = '\0';
        return *this;
    }

    Message &operator<<(uint64_t value)
    {
        char digits[21];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        char reversed[21];
        for (int i = 0; i < count; ++i) reversed[i] = digits[count - 1 - i];
        reversed[count] = '\0';
        return *this << static_cast<const char *>(reversed);
    }

    const char *text() const { return text_; }

private:
    char text_[256] = {};
    unsigned length_ = 0;
};

}  // namespace gateway

#endif
