// The real numbers of the rules files: read as decimal reals, written as "%lg" with a
// three-digit exponent.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert/rules.h"

namespace {
constexpr int SIGNIFICANT_DIGITS = 6;
constexpr int LOWEST_FIXED_EXPONENT = -4;
constexpr int EXPONENT_DIGITS = 3;
constexpr int FORMAT_BUFFER = 400; // a fixed form of the largest double fits

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Drops trailing zeros of a fraction, then a trailing point.
void drop_trailing_zeros(std::string& text) {
    if (text.find('.') == std::string::npos) return;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
}
} // namespace

double to_real(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t start = i;
    size_t digits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && is_digit(text[i]); ++i) ++digits;
    }
    if (digits == 0) return 0.0;
    // The exponent counts only when digits follow its letter and sign.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && is_digit(text[j])) {
            while (j < text.size() && is_digit(text[j])) ++j;
            i = j;
        }
    }
    double value = 0.0;
    auto [end, error] = std::from_chars(text.data() + start, text.data() + i, value);
    (void)end;
    if (error != std::errc()) value = 0.0;
    return negative ? -value : value;
}

std::string format_lg(double value) {
    char buffer[FORMAT_BUFFER];
    if (!std::isfinite(value)) {
        std::snprintf(buffer, sizeof buffer, "%g", value);
        return buffer;
    }
    // The exponent of the value once rounded to the significant digits decides the form.
    std::snprintf(buffer, sizeof buffer, "%.*e", SIGNIFICANT_DIGITS - 1, value);
    char* letter = std::strchr(buffer, 'e');
    const int exponent = std::atoi(letter + 1);
    std::string text;
    if (exponent < LOWEST_FIXED_EXPONENT || exponent >= SIGNIFICANT_DIGITS) {
        text.assign(buffer, letter);
        drop_trailing_zeros(text);
        std::string digits = std::to_string(std::abs(exponent));
        if (digits.size() < EXPONENT_DIGITS) digits.insert(0, EXPONENT_DIGITS - digits.size(), '0');
        text += exponent < 0 ? "e-" : "e+";
        text += digits;
    } else {
        std::snprintf(buffer, sizeof buffer, "%.*f", SIGNIFICANT_DIGITS - 1 - exponent, value);
        text = buffer;
        drop_trailing_zeros(text);
    }
    return text;
}
