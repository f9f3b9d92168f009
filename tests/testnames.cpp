/*
 * Builds a test name in one pass over the text, where each character that is not a letter or digit
 * only marks the next one kept as the start of a word.
 */
#include "tests/testnames.h"

#include <cctype>

namespace {

bool alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

} // namespace

std::string case_name(std::string_view words)
{
    std::string name;
    bool word_start = true;
    for (const char c : words) {
        if (!alnum(c)) {
            word_start = true;
            continue;
        }
        // "12 34" gives "12_34", which stays distinct from "1234".
        if (word_start && !name.empty() && digit(name.back()) && digit(c))
            name += '_';
        name += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        word_start = false;
    }
    return name.empty() ? "Empty" : name;
}
