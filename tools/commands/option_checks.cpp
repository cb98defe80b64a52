// The check every numeric option makes: the implementation of option_checks.h.
#include "commands/option_checks.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ovntool {
namespace {

// Builds the CLI11 validators that numeric options attach with check(). Every factory formats its
// accepted values into text once and captures that text by value in a lambda, which returns an
// empty string to accept an argument or a sentence to refuse it. Arguments are parsed in full:
// trailing characters make a number invalid.
std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

} // namespace

CLI::Validator one_of(std::initializer_list<long> values) {
    std::string list;
    for (long v : values) list += (list.empty() ? "" : ", ") + std::to_string(v);
    // An initializer_list does not own its values, so the lambda keeps a vector that outlives this
    // call.
    const std::vector<long> accepted(values);
    return CLI::Validator(
        [accepted, list](std::string &text) -> std::string {
            const char *begin = text.c_str();
            char *end = nullptr;
            const long value = std::strtol(begin, &end, 10);
            // "16k" stops the parse at 'k', and empty text leaves end at begin; both are refused.
            if (end != begin && *end == '\0') {
                for (long v : accepted) {
                    if (value == v) return {};
                }
            }
            return "needs one of " + list + ", not '" + text + "'";
        },
        "one of {" + list + "}");
}

CLI::Validator finite_range(double lo, double hi) {
    const std::string range = number_text(lo) + " to " + number_text(hi);
    return CLI::Validator(
        [lo, hi, range](std::string &text) -> std::string {
            const char *begin = text.c_str();
            char *end = nullptr;
            const double v = std::strtod(begin, &end);
            const bool whole = end != begin && *end == '\0';
            // strtod also reads "inf" and "nan" as whole texts, which this line turns away.
            if (whole && std::isfinite(v) && v >= lo && v <= hi) return {};
            return "needs a number from " + range + ", not '" + text + "'";
        },
        "NUMBER in [" + range + "]");
}

CLI::Validator finite_range_or_word(double lo, double hi, const std::string &word) {
    const CLI::Validator number = finite_range(lo, hi);
    const std::string range = number_text(lo) + " to " + number_text(hi);
    return CLI::Validator(
        [number, range, word](std::string &text) -> std::string {
            if (text == word) return {};
            // A CLI11 validator may rewrite its argument, so it gets a copy and the message quotes
            // the original text.
            std::string copy = text;
            if (number(copy).empty()) return {};
            return "needs a number from " + range + " or '" + word + "', not '" + text + "'";
        },
        "NUMBER in [" + range + "] or " + word);
}

} // namespace ovntool
