// The scan of a formula that finds whole names in its code, leaving string
// literals and comments as they are.
#include "transformations/formula_column_op/formula_column_op.hpp"

namespace formula_column_op {

namespace {

bool is_ascii_alnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Part of a word: a letter, a digit, "_", or any byte of a non-ASCII character.
bool is_word_byte(unsigned char c) { return c == '_' || c >= 0x80 || is_ascii_alnum(c); }

bool is_quote(char c) { return c == '\'' || c == '"'; }

// Where the string literal whose opening quote stands at `quote` ends (one
// past its closing quote).  A backslash always takes the next character with
// it, in raw literals too; a one-line literal ends at the line's end, and an
// unterminated one at the end of the text.
size_t literal_end(const std::string &text, size_t quote) {
    const char q = text[quote];
    const std::string triple(3, q);
    const bool is_triple = text.compare(quote, 3, triple) == 0;
    size_t i = quote + (is_triple ? 3 : 1);
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (is_triple) {
            if (text.compare(i, 3, triple) == 0) return i + 3;
        } else {
            if (c == q) return i + 1;
            if (c == '\n') return i;
        }
        ++i;
    }
    return text.size();
}

// The length of a string prefix (r, b, f, u, rb, br, fr, rf in any case) at
// `at` that is followed directly by a quote, or 0.
size_t string_prefix_length(const std::string &text, size_t at) {
    static const char *const prefixes[] = {"rb", "br", "fr", "rf", "r", "b", "f", "u"};
    for (const char *prefix : prefixes) {
        const size_t n = std::char_traits<char>::length(prefix);
        if (at + n >= text.size() || !is_quote(text[at + n])) continue;
        bool same = true;
        for (size_t k = 0; k < n && same; ++k) {
            char c = text[at + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == prefix[k];
        }
        if (same) return n;
    }
    return 0;
}

// Whether a name may start at `at`: not inside a word, not after a dot.
bool may_start_name(const std::string &text, size_t at) {
    if (at == 0) return true;
    const unsigned char before = text[at - 1];
    return !is_word_byte(before) && before != '.';
}

// Whether `token` stands at `at` and ends there as a whole name.
bool whole_token_at(const std::string &text, size_t at, const std::string &token) {
    if (token.empty() || text.compare(at, token.size(), token) != 0) return false;
    const size_t end = at + token.size();
    return end == text.size() || !is_word_byte(static_cast<unsigned char>(text[end]));
}

}  // namespace

std::string replace_tokens(const std::string &formula, const std::vector<Token> &tokens, std::vector<bool> *found) {
    if (found) found->assign(tokens.size(), false);
    std::string out;
    out.reserve(formula.size());
    size_t i = 0;
    const size_t n = formula.size();
    while (i < n) {
        const unsigned char c = formula[i];
        if (may_start_name(formula, i)) {
            if (size_t prefix = string_prefix_length(formula, i)) {
                const size_t end = literal_end(formula, i + prefix);
                out.append(formula, i, end - i);
                i = end;
                continue;
            }
            bool replaced = false;
            for (size_t k = 0; k < tokens.size() && !replaced; ++k) {
                if (!whole_token_at(formula, i, tokens[k].text)) continue;
                out += tokens[k].replacement;
                i += tokens[k].text.size();
                if (found) (*found)[k] = true;
                replaced = true;
            }
            if (replaced) continue;
        }
        if (is_quote(static_cast<char>(c))) {
            const size_t end = literal_end(formula, i);
            out.append(formula, i, end - i);
            i = end;
        } else if (c == '#') {
            size_t end = formula.find('\n', i);
            if (end == std::string::npos) end = n;
            out.append(formula, i, end - i);
            i = end;
        } else if (is_word_byte(c)) {
            // No name starts inside a word: copy the word whole.
            size_t end = i + 1;
            while (end < n && is_word_byte(static_cast<unsigned char>(formula[end]))) ++end;
            out.append(formula, i, end - i);
            i = end;
        } else {
            out += static_cast<char>(c);
            ++i;
        }
    }
    return out;
}

}  // namespace formula_column_op
